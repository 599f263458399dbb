// The batch run under failing disks, hostile temporary folders, a kill in
// the middle of a job, and many runs at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Corpus.h"
#include "FaultFixtures.h"
#include "support/Files.h"
#include "support/GifBuilder.h"
#include "support/JsonLines.h"
#include "support/Process.h"
#include "support/SwfReader.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace ts = testsupport;


// GTEST_SKIP returns from the function it expands in, so this has to stand in the test body
// itself; a helper would be left early while the test ran on without its disk. Inside the loop
// over thread counts it ends the whole test, not one round.
#define REQUIRE_TMPFS(fs) \
  if (!(fs).mounted()) GTEST_SKIP() << "needs root and tmpfs mounts to build a full or read-only disk"

struct Outcome {
  ts::ProcessResult result;
  std::vector<std::string> files;    // what the output folder holds after the run
  std::vector<std::string> spooled;  // what TMPDIR holds after the run
};

// Every fault must be met the same way by one thread and by several.
const char* const kThreadCounts[] = {"1", "3"};

// Runs the program in dir and lists both folders only after it has ended, so the listings show
// what it left behind, not work in progress.
Outcome RunIn(const std::string& dir, const std::string& tmpdir, const std::vector<std::string>& args,
              const char* threads) {
  std::vector<std::string> argv = {MOVITRAX_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  Outcome o;
  o.result = ts::RunProcess(argv, dir, {{"TMPDIR", tmpdir}, {"MOVITRA_THREADS", threads}});
  o.files = ts::ListDir(dir);
  o.spooled = ts::ListDir(tmpdir);
  return o;
}

// Relies on the state set up before the run: a folder holding exactly a.gif and a.swf, the latter
// with kEarlierMovie. A third file there would fail the listing check. The output argument is the
// full path, since the error message prints that even when the program was given a bare a.gif.
void ExpectWriteFailure(const Outcome& o, const std::string& output, const std::string& reason) {
  EXPECT_EQ(o.result.exitCode, 5);
  EXPECT_EQ(o.result.out, "0 file/s converted.");
  EXPECT_EQ(o.result.err, "Error: cannot write " + output + ": " + reason + "\n");
  EXPECT_EQ(o.files, (std::vector<std::string>{"a.gif", "a.swf"})) << "no partial or temporary file";
  EXPECT_EQ(ts::ReadFile(output), kEarlierMovie) << "the earlier movie stays intact";
  EXPECT_TRUE(o.spooled.empty());
}

TEST(Faults, ReadOnlyOutputDisk) {
  for (const char* threads : kThreadCounts) {
    SCOPED_TRACE(std::string(threads) + " threads");
    ts::TempDir root;
    Tmpfs disk(root.File("disk"), "size=1m");
    REQUIRE_TMPFS(disk);
    ts::WriteFile(root.File("disk/a.gif"), AmplifyingGif(1));
    ts::WriteFile(root.File("disk/a.swf"), kEarlierMovie);
    // Both files have to be in place before this; afterwards nothing can be written here, the
    // test's own setup included.
    ASSERT_TRUE(disk.MakeReadOnly());
    mkdir(root.File("tmp").c_str(), 0700);
    const Outcome o = RunIn(root.File("disk"), root.File("tmp"), {"*.gif", "/Q"}, threads);
    ExpectWriteFailure(o, root.File("disk/a.swf"), "Read-only file system");
  }
}

TEST(Faults, OutputDiskFull) {
  for (const char* threads : kThreadCounts) {
    SCOPED_TRACE(std::string(threads) + " threads");
    ts::TempDir root;
    // The 256 kB hold the GIF and the earlier movie but not a new movie of about 500 kB. TMPDIR
    // lies outside this disk, so the space runs out at the output and not at the spool.
    Tmpfs disk(root.File("disk"), "size=256k");
    REQUIRE_TMPFS(disk);
    ts::WriteFile(root.File("disk/a.gif"), AmplifyingGif(40));  // a movie of about 500 kB
    ts::WriteFile(root.File("disk/a.swf"), kEarlierMovie);
    mkdir(root.File("tmp").c_str(), 0700);
    const Outcome o = RunIn(root.File("disk"), root.File("tmp"), {"a.gif", "/Q"}, threads);
    ExpectWriteFailure(o, root.File("disk/a.swf"), "No space left on device");
  }
}

TEST(Faults, SpoolDiskFull) {
  for (const char* threads : kThreadCounts) {
    SCOPED_TRACE(std::string(threads) + " threads");
    ts::TempDir root;
    // The reverse case: the output folder has room, but a body of about 500 kB cannot fit into 64
    // kB of TMPDIR. The error still names the movie, not the spool's file.
    Tmpfs tmp(root.File("tmp"), "size=64k");
    REQUIRE_TMPFS(tmp);
    mkdir(root.File("out").c_str(), 0755);
    ts::WriteFile(root.File("out/a.gif"), AmplifyingGif(40));
    ts::WriteFile(root.File("out/a.swf"), kEarlierMovie);
    const Outcome o = RunIn(root.File("out"), root.File("tmp"), {"a.gif", "/Q"}, threads);
    ExpectWriteFailure(o, root.File("out/a.swf"), "No space left on device");
  }
}

TEST(Faults, SpoolFolderReadOnlyOrMissing) {
  for (const char* threads : kThreadCounts) {
    SCOPED_TRACE(std::string(threads) + " threads");
    ts::TempDir root;
    Tmpfs tmp(root.File("tmp"), "size=64k");
    REQUIRE_TMPFS(tmp);
    ASSERT_TRUE(tmp.MakeReadOnly());
    mkdir(root.File("out").c_str(), 0755);
    // A body of about 130 kB needs the spool's file; one of a few kB is held
    // in memory and never needs it.
    ts::WriteFile(root.File("out/a.gif"), AmplifyingGif(10));
    ts::WriteFile(root.File("out/a.swf"), kEarlierMovie);
    ExpectWriteFailure(RunIn(root.File("out"), root.File("tmp"), {"a.gif", "/Q"}, threads), root.File("out/a.swf"),
                       "Read-only file system");
    // The failed run before left a.gif and a.swf as they were, so the same folder serves again.
    // TMPDIR now names a folder that was never created, and the reason in the message changes with
    // it.
    const Outcome missing = RunIn(root.File("out"), root.File("no-such-folder"), {"a.gif", "/Q"}, threads);
    EXPECT_EQ(missing.result.exitCode, 5);
    EXPECT_EQ(missing.result.err, "Error: cannot write " + root.File("out/a.swf") + ": No such file or directory\n");
    EXPECT_EQ(ts::ReadFile(root.File("out/a.swf")), kEarlierMovie);
    // Written only now, because ExpectWriteFailure above accepts a.gif and a.swf alone in this
    // folder.
    ts::WriteFile(root.File("out/small.gif"), AmplifyingGif(1));
    const Outcome small = RunIn(root.File("out"), root.File("no-such-folder"), {"small.gif", "/Q"}, threads);
    EXPECT_EQ(small.result.exitCode, 0);
    EXPECT_EQ(small.result.out, "1 file/s converted.");
  }
}

// A run that is killed leaves the report of the files it finished, each
// line whole, and no totals line.
TEST(Faults, KilledRunLeavesTheReportOfTheFilesDone) {
  ts::TempDir root;
  ts::WriteFile(root.File("a.gif"), AmplifyingGif(1));
  for (const char* name : {"b.gif", "c.gif"}) ts::WriteFile(root.File(name), AmplifyingGif(10000));
  // With one thread a.gif is finished before b.gif, so its line comes first in the report.
  // StartProcess does not wait for the end, which leaves time for the kill.
  const pid_t pid = ts::StartProcess({MOVITRAX_PATH, "a.gif", "b.gif", "c.gif", "/Q", "/R:report.jsonl"}, root.path(),
                                     root.File("stdout"), root.File("stderr"), {{"MOVITRA_THREADS", "1"}});
  // Must stop the test on failure: kill with pid 0 would signal the test's own process group, and
  // with -1 every process it may signal.
  ASSERT_GT(pid, 0);
  // Killed once a.gif's line is there: b.gif takes seconds.
  std::string report;
  // Polls for at most 2000 x 5 ms, 10 seconds, and stops at the first newline, since only that
  // shows a whole line.
  for (int wait = 0; wait < 2000 && report.find('\n') == std::string::npos; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Bytes bytes = ts::ReadFile(root.File("report.jsonl"));
    report.assign(bytes.begin(), bytes.end());
  }
  kill(pid, SIGKILL);
  // The negative signal number means the run was still working when the kill came; one that had
  // finished would give its exit code.
  EXPECT_EQ(ts::WaitProcess(pid), -SIGKILL) << "it ended before the kill";
  // Read again once the process is gone: it may have written more between the last poll and the
  // kill.
  const Bytes bytes = ts::ReadFile(root.File("report.jsonl"));
  report.assign(bytes.begin(), bytes.end());
  std::vector<ts::JsonObject> lines;
  std::string error;
  ASSERT_TRUE(ts::ParseJsonLines(report, lines, error)) << error << "\n" << report;
  ASSERT_GE(lines.size(), 1u);
  // A full run would write three file lines and the totals, 4 in all.
  EXPECT_LT(lines.size(), 4u) << "no totals line";
  EXPECT_EQ(lines[0].at("input"), ts::JsonText(root.File("a.gif")));
  EXPECT_EQ(lines[0].at("result"), ts::JsonText("converted"));
}

TEST(Faults, KilledMidJobLeavesOnlyRecognisableTemporaryFiles) {
  // Long bodies keep both the conversion and the copy into the output busy
  // for a while, so the kills fall into either; with several threads the
  // three files are under way at once.
  const Bytes gif = AmplifyingGif(10000);
  const std::vector<std::string> names = {"a", "b", "c"};
  // One undisturbed run gives the complete movie. Comparing with it relies on the same GIF giving
  // the same bytes whatever the file is called and however many threads run.
  ts::TempDir finished;
  ts::WriteFile(finished.File("a.gif"), gif);
  ASSERT_EQ(ts::RunProcess({MOVITRAX_PATH, "a.gif", "/Q"}, finished.path()).exitCode, 0);
  const Bytes complete = ts::ReadFile(finished.File("a.swf"));
  for (const char* threads : kThreadCounts) {
    for (int delayMs : {30, 300, 900, 1300, 1600, 2000}) {
      SCOPED_TRACE(std::string(threads) + " threads, killed after " + std::to_string(delayMs) + " ms");
      // A fresh folder for each of the 12 runs (2 thread counts x 6 delays), so that leftovers of
      // one kill are not counted against the next.
      ts::TempDir root;
      mkdir(root.File("out").c_str(), 0755);
      mkdir(root.File("tmp").c_str(), 0700);
      for (const std::string& name : names) {
        ts::WriteFile(root.File("out/" + name + ".gif"), gif);
        ts::WriteFile(root.File("out/" + name + ".swf"), kEarlierMovie);
      }
      const pid_t pid =
          ts::StartProcess({MOVITRAX_PATH, "*.gif", "/Q"}, root.File("out"), root.File("stdout"), root.File("stderr"),
                           {{"TMPDIR", root.File("tmp")}, {"MOVITRA_THREADS", threads}});
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      kill(pid, SIGKILL);
      // The result is left unchecked because a run may finish before a late kill. Waiting is still
      // needed: the folders are at rest only once the process is gone.
      ts::WaitProcess(pid);
      // Each final name holds the earlier movie or, once its rename was
      // done, the complete new one: never anything in between.
      for (const std::string& name : names) {
        const Bytes after = ts::ReadFile(root.File("out/" + name + ".swf"));
        EXPECT_TRUE(after == kEarlierMovie || after == complete) << name;
      }
      for (const std::string& name : ts::ListDir(root.File("out"))) {
        if (name.size() == 5 && name[0] >= 'a' && name[0] <= 'c') continue;
        // More than 5 characters means at least one between the leading dot and .tmp. The size is
        // tested first because size() - 4 would wrap round for a shorter name and compare would
        // throw.
        EXPECT_TRUE(name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0) << name;
      }
      EXPECT_TRUE(ts::ListDir(root.File("tmp")).empty()) << "the spool never has a name to leave behind";
    }
  }
}

// A disk that fills up while several files are written at once: which of
// them fail may differ from run to run, but every file's lines stay in
// order, no partial movie is left, and the exit code tells.
TEST(Faults, DiskFillingUpUnderSeveralFiles) {
  ts::TempDir root;
  // Six movies of about 500 kB need some 3 MB, so a 1 MB disk runs full whichever of them gets
  // there first.
  Tmpfs disk(root.File("disk"), "size=1m");
  REQUIRE_TMPFS(disk);
  mkdir(root.File("tmp").c_str(), 0700);
  const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f"};
  for (const std::string& name : names) ts::WriteFile(root.File("disk/" + name + ".gif"), AmplifyingGif(40));
  const Outcome o = RunIn(root.File("disk"), root.File("tmp"), {"*.gif"}, "4");
  EXPECT_EQ(o.result.exitCode, 5);
  std::string expectedOut;
  size_t written = 0;
  for (const std::string& name : names) {
    const std::string output = root.File("disk/" + name + ".swf");
    // This line is expected for a failed file too, and in name order, although the writes overlap.
    expectedOut += root.File("disk/" + name + ".gif") + " -> " + output + "\n";
    // No earlier movies were placed here, so a file under the final name was written by this run
    // and must be a whole movie.
    if (ts::FileExists(output)) {
      ++written;
      ts::SwfMovie movie;
      std::string error;
      EXPECT_TRUE(ts::ParseSwf(ts::ReadFile(output), movie, error) && ts::CheckMovie(movie, error)) << error;
    } else {
      EXPECT_NE(o.result.err.find("Error: cannot write " + output + ": No space left on device\n"), std::string::npos)
          << name;
    }
  }
  EXPECT_LT(written, names.size());
  EXPECT_EQ(o.result.out, expectedOut + std::to_string(written) + " file/s converted.");
  for (const std::string& name : ts::ListDir(root.File("disk"))) EXPECT_NE(name[0], '.') << name << " left behind";
  EXPECT_TRUE(o.spooled.empty());
}

// A mix of small synthetic GIFs and, where the corpus is at hand, real ones.
std::vector<std::pair<std::string, Bytes>> MixedInputs() {
  std::vector<std::pair<std::string, Bytes>> inputs;
  for (int k = 0; k < 12; ++k) {
    ts::GifBuilder gif;
    gif.Header().Screen(40 + k, 30, 4).ColorTable({0x123456, 0x654321, 0xABCDEF}, 4);
    // k = 5 gives 5 % 4 = 1, so two images, at (0, 0) and (1, 1). They stay inside the screen,
    // since i + 20 + k is at most 23 + k and the screen is 40 + k wide.
    for (int i = 0; i <= k % 4; ++i) {
      gif.GraphicControl(i % 4, 10 * i, i == 1 ? 2 : -1);
      gif.Image(i, i, 20 + k, 20, ts::Solid(20 + k, 20, static_cast<uint8_t>((i + k) % 16)));
    }
    inputs.emplace_back("synthetic-" + std::to_string(k) + ".gif", gif.Trailer().Bytes());
  }
  const std::vector<std::string> corpus = CorpusGifs();
  // Real files fill the list up to 32 at most. The corpus index keeps their names unique, with
  // gaps where a file was passed over.
  for (size_t i = 0; i < corpus.size() && inputs.size() < 32; ++i) {
    const Bytes bytes = ts::ReadFile(CorpusDir() + "/" + corpus[i]);
    if (bytes.size() < 32768 && HasGifSignature(bytes)) inputs.emplace_back("real-" + std::to_string(i) + ".gif", bytes);
  }
  return inputs;
}

// May be called repeatedly for one folder, as happens with the shared one: a failing mkdir is
// ignored and the same bytes are written again.
void Populate(const std::string& dir, const std::vector<std::pair<std::string, Bytes>>& inputs) {
  mkdir(dir.c_str(), 0755);
  for (const auto& [name, bytes] : inputs) ts::WriteFile(dir + "/" + name, bytes);
}

std::string SwfName(const std::string& gif) { return gif.substr(0, gif.size() - 3) + "swf"; }

TEST(Concurrency, EightRunsGiveTheBytesOfASequentialRun) {
  const auto inputs = MixedInputs();
  ts::TempDir root;
  mkdir(root.File("tmp").c_str(), 0700);
  const ts::EnvOverrides env = {{"TMPDIR", root.File("tmp")}};

  Populate(root.File("reference"), inputs);
  ASSERT_EQ(ts::RunProcess({MOVITRAX_PATH, "*.gif", "/Q", "/B"}, root.File("reference"), env).exitCode, 0);

  // Eight folders at once, then eight runs on one folder at once.
  std::vector<std::string> dirs;
  for (int i = 0; i < 8; ++i) dirs.push_back(root.File("own-" + std::to_string(i)));
  dirs.insert(dirs.end(), 8, root.File("shared"));
  // All folders are filled before the first run starts; later, a GIF could be rewritten while a
  // run reads it.
  for (const std::string& dir : dirs) Populate(dir, inputs);
  std::vector<pid_t> pids;
  for (size_t i = 0; i < dirs.size(); ++i) {
    // Logs are numbered by run, not by folder, since eight runs share one folder.
    const std::string log = root.File("log-" + std::to_string(i));
    pids.push_back(ts::StartProcess({MOVITRAX_PATH, "*.gif", "/Q", "/B"}, dirs[i], log + ".out", log + ".err", env));
  }
  const std::string summary = std::to_string(inputs.size()) + " file/s converted.";
  for (size_t i = 0; i < pids.size(); ++i) {
    EXPECT_EQ(ts::WaitProcess(pids[i]), 0) << "run " << i;
    const Bytes out = ts::ReadFile(root.File("log-" + std::to_string(i) + ".out"));
    EXPECT_EQ(std::string(out.begin(), out.end()), summary) << "run " << i;
  }
  std::vector<std::string> checked = dirs;
  // unique drops only neighbouring duplicates, so the list is sorted first; its 16 entries become
  // 9 folders.
  std::sort(checked.begin(), checked.end());
  checked.erase(std::unique(checked.begin(), checked.end()), checked.end());
  for (const std::string& dir : checked) {
    for (const auto& [name, bytes] : inputs) {
      EXPECT_EQ(ts::ReadFile(dir + "/" + SwfName(name)), ts::ReadFile(root.File("reference/" + SwfName(name))))
          << dir << "/" << name;
    }
    EXPECT_EQ(ts::ListDir(dir).size(), 2 * inputs.size()) << dir << ": nothing else left behind";
  }
  EXPECT_TRUE(ts::ListDir(root.File("tmp")).empty());
}

}  // namespace
