// The cross-built movitrax.exe run through wine the way a Windows user runs
// it: the exact console bytes (CR LF line ends, UTF-8 to pipes), exit
// codes, wildcards that ignore case, names beyond ASCII, write failures and
// their reasons, the spool that never outlives a run, and movies identical
// to the Linux build's, for small files and for the whole corpus.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Corpus.h"
#include "FaultFixtures.h"
#include "support/Files.h"
#include "support/GifBuilder.h"
#include "support/Process.h"
#include "support/SwfReader.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Args = std::vector<std::string>;
namespace ts = testsupport;

const std::string kUsage =
    "Movitra - GIF to SWF converter\r\n"
    "\r\n"
    "This application lets you convert your animated or static GIF files\r\n"
    "to SWF (shockwave format).\r\n"
    "\r\n"
    "Usage: movitrax [filespec] [options]\r\n"
    "\r\n"
    "Where options:\r\n"
    "/C: optimize canvas size\r\n"
    "/B: border correction for bug in flash player\r\n"
    "/G: use GIF background\r\n"
    "/2: tag version 2.0\r\n"
    "/3: tag version 3.0\r\n"
    "/Q: quite mode\r\n"
    "/T: keep the GIF's timing\r\n"
    "/L: keep the GIF's loop count\r\n"
    "/O:DIR: write the SWF files into folder DIR\r\n";

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string candidate = dirs.substr(start, colon - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return "";
}

const std::string& Wine() {
  static const std::string wine = FindOnPath("wine");
  return wine;
}

// The prefix is made once per test run (a CTest fixture); a test binary
// run by hand makes its own and removes it again.
class WinePrefix : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_FALSE(Wine().empty()) << "wine is not on PATH (scripts/run-tests installs it)";
    struct stat info;
    ASSERT_EQ(stat(MOVITRA_WINDOWS_EXE, &info), 0) << MOVITRA_WINDOWS_EXE << " is missing: run scripts/build-windows";
    if (stat(MOVITRA_WINE_PREFIX "/system.reg", &info) != 0) {
      owned_ = true;
      const ts::ProcessResult r = Script("create");
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
  }
  void TearDown() override {
    if (owned_) Script("remove");
  }

 private:
  static ts::ProcessResult Script(const std::string& action) {
    return ts::RunProcess({"/bin/sh", MOVITRA_WINE_PREFIX_SCRIPT, action, MOVITRA_WINE_PREFIX}, "", {}, 600);
  }
  bool owned_ = false;
};

[[maybe_unused]] const ::testing::Environment* const kWinePrefix = ::testing::AddGlobalTestEnvironment(new WinePrefix);

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

// How the Windows program names a POSIX path: wine's drive Z: is "/".
std::string WinPath(const std::string& path) {
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

ts::EnvOverrides Merged(std::map<std::string, std::string> settings, const ts::EnvOverrides& env) {
  for (const auto& [name, value] : env) settings[name] = value;
  return ts::EnvOverrides(settings.begin(), settings.end());
}

// What wine needs, with the program's temporary folder at spool (a POSIX
// path); env adds to or overrides it.
ts::EnvOverrides WineEnv(const std::string& spool, const ts::EnvOverrides& env = {}) {
  return Merged(
      {
          {"WINEPREFIX", MOVITRA_WINE_PREFIX},
          {"WINEDEBUG", "-all"},
          {"WINEDLLOVERRIDES", "mscoree=;mshtml="},
          // wine reads POSIX arguments and names in the locale's character set.
          {"LC_ALL", "C.UTF-8"},
          {"WINETMP", WinPath(spool)},
      },
      env);
}

ts::ProcessResult RunWindows(const Args& args, const std::string& cwd, const std::string& spool,
                             const ts::EnvOverrides& env = {}, int timeoutSeconds = 120) {
  Args argv = {Wine(), MOVITRA_WINDOWS_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return ts::RunProcess(argv, cwd, WineEnv(spool, env), timeoutSeconds);
}

ts::ProcessResult RunLinux(const Args& args, const std::string& cwd, const std::string& spool,
                           const ts::EnvOverrides& env = {}, int timeoutSeconds = 120) {
  Args argv = {MOVITRAX_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return ts::RunProcess(argv, cwd, Merged({{"TMPDIR", spool}}, env), timeoutSeconds);
}

// 8x8, a global table, a few frames; `variant` makes different movies. The
// first colour is CR LF Ctrl-Z, which a reader in text mode would mangle.
Bytes Gif(int variant = 0, int frames = 3) {
  ts::GifBuilder g;
  g.Header().Screen(8, 8, 2, 1).ColorTable({0x0D0A1A, 0x1A0D0A, 0x0A1A0D, 0x102030}, 2);
  g.GraphicControl(0, 10, -1).Image(0, 0, 8, 8, ts::Solid(8, 8, uint8_t(variant % 4)));
  for (int k = 1; k < frames; ++k) {
    std::vector<uint8_t> indices(16);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t((i + size_t(k) + size_t(variant)) % 4);
    g.GraphicControl(k % 3, 5 + k, k == 2 ? 3 : -1).Image((k + variant) % 5, (k * 2 + variant) % 5, 4, 4, indices);
  }
  return g.Trailer().Bytes();
}

std::string Count(int n) { return std::to_string(n) + " file/s converted."; }

std::string SwfName(const std::string& gif) { return gif.substr(0, gif.size() - 3) + "swf"; }

bool IsSwfName(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".swf") == 0;
}


class WindowsCli : public ::testing::Test {
 protected:
  WindowsCli() : root_(RealPath(tmp_.path())), work_(root_ + "/work"), spool_(root_ + "/spool") {
    EXPECT_EQ(mkdir(work_.c_str(), 0755), 0);
    EXPECT_EQ(mkdir(spool_.c_str(), 0755), 0);
  }

  ts::ProcessResult Run(const Args& args, const ts::EnvOverrides& env = {}) {
    return RunWindows(args, work_, spool_, env);
  }

  std::string W(const std::string& name) const { return work_ + "/" + name; }
  void Put(const std::string& name, const Bytes& bytes) const { ASSERT_TRUE(ts::WriteFile(W(name), bytes)); }

  // One line of the listing; dir is as the program prints it.
  static std::string Line(const std::string& dir, const std::string& input) {
    return dir + "\\" + input + " -> " + dir + "\\" + SwfName(input) + "\r\n";
  }
  std::string Line(const std::string& input) const { return Line(WinPath(work_), input); }

  std::set<std::string> Movies(const std::string& dir) const {
    std::set<std::string> movies;
    for (const std::string& name : ts::ListDir(dir)) {
      if (IsSwfName(name)) movies.insert(name);
    }
    return movies;
  }

  void RemoveMovies(const std::string& dir) const {
    for (const std::string& name : Movies(dir)) ts::RemoveTree(dir + "/" + name);
  }

  // What the Linux build writes for the same GIF and switches.
  Bytes LinuxMovie(const Bytes& gif, const Args& switches = {}) const {
    const ts::TempDir dir;
    EXPECT_TRUE(ts::WriteFile(dir.File("x.gif"), gif));
    Args args = {"x.gif"};
    args.insert(args.end(), switches.begin(), switches.end());
    EXPECT_EQ(RunLinux(args, dir.path(), dir.path()).exitCode, 0);
    return ts::ReadFile(dir.File("x.swf"));
  }

  void ExpectSpoolEmpty() const { EXPECT_EQ(ts::ListDir(spool_), std::vector<std::string>{}); }

  ts::TempDir tmp_;
  const std::string root_, work_, spool_;
};

TEST_F(WindowsCli, ExitCodesAndConsoleBytes) {
  Put("a.gif", Gif());
  struct Case {
    Args args;
    int exitCode;
    std::string out;
    bool movie;
    std::string err = "";
  };
  const auto notASwitch = [](const std::string& arg) {
    return "movitrax: \"" + arg + "\" is not a switch; the switches are /C /B /G /2 /3 /T /L /Q and /O:DIR\r\n";
  };
  const Case cases[] = {
      {{}, 2, kUsage, false},
      {{"a.gif", "/X"}, 4, kUsage, false, notASwitch("/X")},
      {{"a.gif", "/q", "-3"}, 4, kUsage, false, notASwitch("-3")},
      {{"/Q"}, 3, "Sorry: file/s /Q not found.", false,
       "movitrax: the file specification comes first, then the switches, as in: movitrax \"*.gif\" /Q\r\n"},
      {{"missing\\*.gif"}, 3, "Sorry: file/s missing\\*.gif not found.", false},
      {{"*.png"}, 3, "Sorry: file/s *.png not found.", false},
      {{"a.gif"}, 0, Line("a.gif") + Count(1), true},
      {{"A.GIF", "/c", "/b", "/g", "/3", "/2"}, 0, Line("a.gif") + Count(1), true},
      {{"a.gif", "/q"}, 0, Count(1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ts::ProcessResult r = Run(c.args);
    ASSERT_FALSE(r.timedOut) << "waited for a key although stdin is no console";
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ts::FileExists(W("a.swf")), c.movie);
    RemoveMovies(work_);
  }
  // Standard error's lines end in CR LF too, and the default thread count
  // is the number of CPUs this process may use, as on Linux.
  const ts::ProcessResult r = Run({"a.gif", "/Q"}, {{"MOVITRA_THREADS", "two"}});
  const ts::ProcessResult onLinux = RunLinux({"a.gif", "/Q"}, work_, spool_, {{"MOVITRA_THREADS", "two"}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, Count(1));
  ASSERT_EQ(onLinux.err.rfind("movitrax: MOVITRA_THREADS=\"two\" is not a whole number", 0), 0u) << onLinux.err;
  ASSERT_EQ(onLinux.err.back(), '\n');
  EXPECT_EQ(r.err, onLinux.err.substr(0, onLinux.err.size() - 1) + "\r\n");
  ExpectSpoolEmpty();
}

// The POSIX rules (the directory part literal, a leading dot matched only by
// a dot, brackets, byte order of the UTF-8 names), with letters in any case
// and either separator.
TEST_F(WindowsCli, WildcardsIgnoreCase) {
  for (const std::string name : {"a.gif", "Ab.GIF", "b.Gif", "_.gif", ".hidden.gif"}) Put(name, Gif());
  Put("notes.txt", Bytes{'h', 'i'});
  ASSERT_EQ(mkdir(W("x.gif").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(W("sub").c_str(), 0755), 0);
  Put("sub/c.gif", Gif(1));
  const std::string work = WinPath(work_);
  const std::string sub = work + "\\sub";
  struct Case {
    std::string pattern;
    std::string dir;  // as printed
    std::vector<std::string> converted;
    std::string err = "";
  };
  const std::vector<Case> cases = {
      {"*.gif", work, {"Ab.GIF", "_.gif", "a.gif", "b.Gif"}},
      {"*.GIF", work, {"Ab.GIF", "_.gif", "a.gif", "b.Gif"}},
      {"*", work, {"Ab.GIF", "_.gif", "a.gif", "b.Gif"}},
      {"A*", work, {"Ab.GIF", "a.gif"}},
      {"?.gIf", work, {"_.gif", "a.gif", "b.Gif"}},
      {"[a-b]*", work, {"Ab.GIF", "a.gif", "b.Gif"}},
      {"[B_]*", work, {"_.gif", "b.Gif"}},
      {"[!B]*.gif", work, {"Ab.GIF", "_.gif", "a.gif"}},
      {"[[:upper:]]?.gif", work, {"Ab.GIF"}},
      {".H*", work, {".hidden.gif"}},
      // A folder only: listed as nothing, with a hint in Windows' own terms.
      {"x.gif", work, {}, "movitrax: \"x.gif\" is a folder; to convert the GIF files in it, run: movitrax \"x.gif\\*.gif\"\r\n"},
      {"sub\\*.gif", sub, {"c.gif"}},
      {"sub/C.GIF", sub, {"c.gif"}},
      {"SUB\\c*", work + "\\SUB", {"c.gif"}},  // the directory as given
      {"./sub/..\\sub//*.gif", sub, {"c.gif"}},
      {"Z:sub\\*.gif", sub, {"c.gif"}},  // relative to the drive's current folder
      {sub + "\\*.gif", sub, {"c.gif"}},
      {"/" + work_.substr(1) + "/sub/*", sub, {"c.gif"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const ts::ProcessResult r = Run({c.pattern});
    std::string expected;
    std::set<std::string> movies;
    for (const std::string& name : c.converted) {
      expected += Line(c.dir, name);
      movies.insert(SwfName(name));
    }
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, expected + Count(int(c.converted.size())));
    EXPECT_EQ(r.err, c.err);
    const std::set<std::string> found = c.dir == work ? Movies(work_) : Movies(W("sub"));
    EXPECT_EQ(found, movies);
    RemoveMovies(work_);
    RemoveMovies(W("sub"));
  }
  for (const std::string pattern : {"*hidden*", "?hidden.gif", "[.]hidden.gif", "s?b\\*.gif", "su*/c.gif"}) {
    SCOPED_TRACE(pattern);
    const ts::ProcessResult r = Run({pattern});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "Sorry: file/s " + pattern + " not found.");
  }
  ExpectSpoolEmpty();
}

// Names beyond ASCII arrive from the wide command line, are matched by
// character (not byte) and case, printed as UTF-8 and written as given;
// also in a folder whose full path is longer than MAX_PATH.
TEST_F(WindowsCli, NamesBeyondAscii) {
  std::string deep = "deep";
  ASSERT_EQ(mkdir(W(deep).c_str(), 0755), 0);
  while (deep.size() < 300) {
    deep += "/folder-with-a-rather-long-name";
    ASSERT_EQ(mkdir(W(deep).c_str(), 0755), 0);
  }
  const std::vector<std::string> names = {"ü ñ.gif", "Ωmega 😀.gif", "日本.gif"};  // in UTF-8 byte order
  for (size_t i = 0; i < names.size(); ++i) {
    Put(names[i], Gif(int(i)));
    Put(deep + "/" + names[i], Gif(int(i)));
  }
  struct Case {
    std::string pattern;
    std::vector<size_t> converted;
  };
  const Case cases[] = {
      {"*", {0, 1, 2}},
      {"Ü*.GIF", {0}},
      {"?本.gif", {2}},  // one character, three bytes
      {"ωMEGA ?.gif", {1}},  // one character, two UTF-16 units
      {"[Ü]*", {0}},
      {"ü ñ.gif", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::string expected;
    std::set<std::string> movies;
    for (size_t i : c.converted) {
      expected += Line(names[i]);
      movies.insert(SwfName(names[i]));
    }
    const ts::ProcessResult r = Run({c.pattern});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, expected + Count(int(c.converted.size())));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Movies(work_), movies);
    for (size_t i : c.converted) EXPECT_EQ(ts::ReadFile(W(SwfName(names[i]))), LinuxMovie(Gif(int(i)))) << names[i];
    RemoveMovies(work_);
  }
  const ts::ProcessResult r = Run({deep + "/*.gif"});
  EXPECT_EQ(r.exitCode, 0);
  std::string expected;
  for (const std::string& name : names) expected += Line(WinPath(W(deep)), name);
  EXPECT_EQ(r.out, expected + Count(3));
  EXPECT_EQ(r.err, "");
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(ts::ReadFile(W(deep + "/" + SwfName(names[i]))), LinuxMovie(Gif(int(i)))) << names[i];
  }
  ExpectSpoolEmpty();
}

TEST_F(WindowsCli, ExistingMovieIsReplacedWhole) {
  Put("a.gif", Gif());
  Put("b.gif", Gif(1, 4));
  // Rewriting a.swf in place would show through a second link to it.
  Put("a.swf", kEarlierMovie);
  ASSERT_EQ(link(W("a.swf").c_str(), W("keep").c_str()), 0);
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    const ts::ProcessResult r = Run({"*.gif"}, {{"MOVITRA_THREADS", threads}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Line("a.gif") + Line("b.gif") + Count(2));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ts::ReadFile(W("a.swf")), LinuxMovie(Gif()));
    EXPECT_EQ(ts::ReadFile(W("b.swf")), LinuxMovie(Gif(1, 4)));
    EXPECT_EQ(ts::ReadFile(W("keep")), kEarlierMovie);
    EXPECT_EQ(ts::ListDir(work_), (std::vector<std::string>{"a.gif", "a.swf", "b.gif", "b.swf", "keep"}));
  }
  ExpectSpoolEmpty();
}

TEST_F(WindowsCli, WriteFailuresNameTheirReason) {
  for (const std::string name : {"a.gif", "b.gif", "c.gif"}) Put(name, Gif());
  ASSERT_EQ(mkdir(W("b.swf").c_str(), 0755), 0);
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    const ts::ProcessResult r = Run({"*.gif"}, {{"MOVITRA_THREADS", threads}});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.out, Line("a.gif") + Line("b.gif") + Line("c.gif") + Count(2));
    EXPECT_EQ(r.err, "Error: cannot write " + WinPath(W("b.swf")) + ": Is a directory\r\n");
    EXPECT_EQ(ts::ListDir(work_), (std::vector<std::string>{"a.gif", "a.swf", "b.gif", "b.swf", "c.gif", "c.swf"}));
    EXPECT_EQ(ts::ListDir(W("b.swf")), std::vector<std::string>{});
    ts::RemoveTree(W("a.swf"));
    ts::RemoveTree(W("c.swf"));
  }
  ExpectSpoolEmpty();

  // No temporary folder: a movie larger than the 64 KiB held in memory
  // fails, and the earlier movie stays.
  ts::RemoveTree(W("b.swf"));
  Put("a.gif", AmplifyingGif(10));
  Put("a.swf", kEarlierMovie);
  const ts::ProcessResult r = RunWindows({"a.gif", "/Q"}, work_, root_ + "/missing");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(r.out, Count(0));
  EXPECT_EQ(r.err, "Error: cannot write " + WinPath(W("a.swf")) + ": No such file or directory\r\n");
  EXPECT_EQ(ts::ReadFile(W("a.swf")), kEarlierMovie);
  EXPECT_FALSE(ts::FileExists(root_ + "/missing"));

  if (geteuid() != 0) {  // root writes into any folder
    ASSERT_EQ(chmod(work_.c_str(), 0555), 0);
    const ts::ProcessResult locked = Run({"a.gif", "/Q"});
    chmod(work_.c_str(), 0755);
    EXPECT_EQ(locked.exitCode, 5);
    EXPECT_EQ(locked.err, "Error: cannot write " + WinPath(W("a.swf")) + ": Permission denied\r\n");
    EXPECT_EQ(ts::ReadFile(W("a.swf")), kEarlierMovie);
  }
}

// Writes into a file beside the others until the disk holds no more.
bool FillUp(const std::string& dir) {
  std::FILE* file = std::fopen((dir + "/filler").c_str(), "wb");
  if (file == nullptr) return false;
  std::setvbuf(file, nullptr, _IONBF, 0);
  const std::vector<char> block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
  }
  std::fclose(file);
  return true;
}

// Full and read-only disks, for the output and for the spool: the reason
// in the same words as on Linux, no partial file, the earlier movie kept.
// The disks are full before the run: wine's C runtime takes a short write
// for an error of no known kind, where Windows writes all or nothing.
TEST_F(WindowsCli, FullAndReadOnlyDisks) {
  struct Case {
    const char* name;
    bool spoolDisk;  // else the output's
    bool readOnly;   // else full
    const char* reason;
  };
  const Case cases[] = {
      {"output disk full", false, false, "No space left on device"},
      {"spool disk full", true, false, "No space left on device"},
      // wine reports a read-only file system as access denied.
      {"output disk read-only", false, true, "Permission denied"},
      {"spool disk read-only", true, true, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ts::TempDir scratch;
    const std::string root = RealPath(scratch.path());
    Tmpfs disk(root + "/disk", "size=256k");
    if (!disk.mounted()) {
      GTEST_SKIP() << "needs root and tmpfs mounts to build a full or read-only disk";
    }
    const std::string out = c.spoolDisk ? root + "/out" : root + "/disk";
    const std::string spool = c.spoolDisk ? root + "/disk" : root + "/spool";
    mkdir(out.c_str(), 0755);
    mkdir(spool.c_str(), 0755);
    // A body of about 130 kB: past what the spool holds in memory.
    ASSERT_TRUE(ts::WriteFile(out + "/a.gif", AmplifyingGif(10)));
    ASSERT_TRUE(ts::WriteFile(out + "/a.swf", kEarlierMovie));
    if (c.readOnly) {
      ASSERT_TRUE(disk.MakeReadOnly());
    } else {
      ASSERT_TRUE(FillUp(root + "/disk"));
    }
    const ts::ProcessResult r = RunWindows({"a.gif", "/Q"}, out, spool);
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.out, Count(0));
    EXPECT_EQ(r.err, "Error: cannot write " + WinPath(out + "/a.swf") + ": " + c.reason + "\r\n");
    std::vector<std::string> expected = {"a.gif", "a.swf"};
    if (!c.readOnly && !c.spoolDisk) expected.push_back("filler");
    EXPECT_EQ(ts::ListDir(out), expected) << "no partial or temporary file";
    EXPECT_EQ(ts::ReadFile(out + "/a.swf"), kEarlierMovie);
    EXPECT_EQ(ts::ListDir(spool), c.spoolDisk && !c.readOnly ? std::vector<std::string>{"filler"}
                                                             : std::vector<std::string>{});
  }
}

// On a console (wine's, on a pseudo-terminal from script(1)) the names go
// out whole, the count line gets its line end, and without arguments the
// program waits for a key: it ends only after one was typed.
TEST_F(WindowsCli, OnAConsole) {
  const std::string script = FindOnPath("script");
  if (script.empty()) GTEST_SKIP() << "script(1) (util-linux) is needed for a terminal";
  Put("ü.gif", Gif());
  const std::string wine = Wine() + " '" MOVITRA_WINDOWS_EXE "'";
  const ts::EnvOverrides env = WineEnv(spool_);
  ts::ProcessResult r = ts::RunProcess({script, "-qec", wine + " '*.gif'", "/dev/null"}, work_, env);
  EXPECT_EQ(r.exitCode, 0);
  const std::string line = WinPath(W("ü.gif")) + " -> " + WinPath(W("ü.swf"));
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  const size_t count = r.out.find(Count(1));
  ASSERT_NE(count, std::string::npos) << r.out;
  EXPECT_NE(r.out.find('\n', count), std::string::npos) << "no line end after the count on a console: " << r.out;
  EXPECT_EQ(ts::ReadFile(W("ü.swf")), LinuxMovie(Gif()));

  const std::string log = root_ + "/order";
  r = ts::RunProcess({"/bin/sh", "-c",
                      "(sleep 2; printf '[key]' >>'" + log + "'; printf x) | " + script + " -qec \"" + wine +
                          "; printf '[exit %d]' \\$? >>'" + log + "'\" /dev/null"},
                     work_, env);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const Bytes order = ts::ReadFile(log);
  EXPECT_EQ(std::string(order.begin(), order.end()), "[key][exit 2]");
  ExpectSpoolEmpty();
}

// The spool is deleted by the system when its handle closes, so not even a
// killed run leaves it behind; the targets hold the old or the new movie.
TEST_F(WindowsCli, KilledRunLeavesNoSpool) {
  const Bytes gif = AmplifyingGif(10000);
  for (const std::string name : {"a", "b"}) {
    Put(name + ".gif", gif);
    Put(name + ".swf", kEarlierMovie);
  }
  const pid_t pid = ts::StartProcess({Wine(), MOVITRA_WINDOWS_EXE, "*.gif", "/Q"}, work_, root_ + "/stdout",
                                     root_ + "/stderr", WineEnv(spool_, {{"MOVITRA_THREADS", "2"}}));
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ts::ListDir(spool_).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(ts::ListDir(spool_).empty()) << "no spool seen while converting";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGKILL);
  ts::WaitProcess(pid);
  // The wine server closes a killed process's handles a moment later.
  const auto closed = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ts::ListDir(spool_).empty() && std::chrono::steady_clock::now() < closed) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ExpectSpoolEmpty();
  const Bytes complete = LinuxMovie(gif);
  for (const std::string name : {"a.swf", "b.swf"}) {
    const Bytes after = ts::ReadFile(W(name));
    EXPECT_TRUE(after == kEarlierMovie || after == complete) << name;
  }
}

// The corpus runs take the first four, the small files all.
const std::pair<int, char> kSwitchBits[] = {{1, 'B'}, {2, 'C'}, {4, 'G'}, {8, '3'}, {16, 'T'}, {32, 'L'}};

Args SwitchArgs(int bits) {
  Args args;
  for (const auto& [bit, letter] : kSwitchBits) {
    if (bits & bit) args.push_back(std::string("/") + letter);
  }
  return args;
}

// The Linux build's console text as the Windows build prints it: paths in
// posixDir named in windowsDir, CR LF line ends.
std::string AsOnWindows(const std::string& text, const std::string& posixDir, const std::string& windowsDir) {
  std::string converted;
  for (const char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  for (size_t at; (at = converted.find(posixDir + "/")) != std::string::npos;) {
    converted.replace(at, posixDir.size() + 1, WinPath(windowsDir) + "\\");
  }
  return converted;
}

// One folder converted in one batch by each build: the same exit code and
// console output (but for the paths' form and line ends), and every movie
// byte for byte.
void ExpectSameBatch(const std::vector<std::pair<std::string, Bytes>>& inputs, const Args& switches,
                     int timeoutSeconds) {
  const ts::TempDir scratch;
  const std::string root = RealPath(scratch.path());
  const std::string onPosix = root + "/linux", onWine = root + "/windows", spool = root + "/spool";
  for (const std::string& dir : {onPosix, onWine, spool}) ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  for (const auto& [name, bytes] : inputs) {
    ASSERT_TRUE(ts::WriteFile(onPosix + "/" + name, bytes));
    ASSERT_TRUE(ts::WriteFile(onWine + "/" + name, bytes));
  }
  Args args = {"*.gif"};
  args.insert(args.end(), switches.begin(), switches.end());
  const ts::ProcessResult onLinux = RunLinux(args, onPosix, spool, {}, timeoutSeconds);
  // 6: inputs that are no GIF are refused.
  ASSERT_TRUE(onLinux.exitCode == 0 || onLinux.exitCode == 6) << onLinux.err;
  const ts::ProcessResult onWindows = RunWindows(args, onWine, spool, {}, timeoutSeconds);
  ASSERT_FALSE(onWindows.timedOut);
  EXPECT_EQ(onWindows.exitCode, onLinux.exitCode) << onWindows.err;
  EXPECT_EQ(onWindows.out, AsOnWindows(onLinux.out, onPosix, onWine));
  EXPECT_EQ(onWindows.err, AsOnWindows(onLinux.err, onPosix, onWine));
  for (const auto& input : inputs) {
    const std::string movie = SwfName(input.first);
    const bool refused = !HasGifSignature(input.second);
    EXPECT_EQ(ts::FileExists(onPosix + "/" + movie), !refused) << movie;
    EXPECT_EQ(ts::FileExists(onWine + "/" + movie), !refused) << movie;
    if (refused) continue;
    const Bytes fromLinux = ts::ReadFile(onPosix + "/" + movie);
    EXPECT_TRUE(ts::ReadFile(onWine + "/" + movie) == fromLinux) << movie << " differs from the Linux movie";
  }
  EXPECT_EQ(ts::ListDir(spool), std::vector<std::string>{});
}

class WindowsMovies : public ::testing::TestWithParam<int> {};

// Small synthetic files, so that a checkout without the corpus compares too.
TEST_P(WindowsMovies, SyntheticFilesGiveTheLinuxBytes) {
  std::vector<std::pair<std::string, Bytes>> inputs;
  for (int k = 0; k < 6; ++k) inputs.emplace_back("synthetic-" + std::to_string(k) + ".gif", Gif(k, 1 + k));
  Bytes truncated = Gif(2, 5);
  truncated.resize(truncated.size() * 2 / 3);
  inputs.emplace_back("truncated.gif", truncated);
  inputs.emplace_back("not-a-gif.gif", Bytes{'P', 'K', 3, 4, '\r', '\n', 0x1A});
  inputs.emplace_back("long-delays.gif", AmplifyingGif(3));
  ts::GifBuilder looping;
  looping.Header().Screen(6, 6, 1).ColorTable({0x0D0A1A, 0x102030}, 1).Loop(2);
  for (int k = 0; k < 3; ++k) looping.GraphicControl(k == 2 ? 2 : 0, 10, -1).Image(k, k, 3, 3, ts::Solid(3, 3, uint8_t(k % 2)));
  inputs.emplace_back("looping.gif", looping.Trailer().Bytes());
  ExpectSameBatch(inputs, SwitchArgs(GetParam()), 120);
}

std::string ParamName(const ::testing::TestParamInfo<int>& info) {
  std::string name;
  for (const auto& [bit, letter] : kSwitchBits) {
    if (info.param & bit) name += letter;
  }
  return name.empty() ? "none" : name;
}

INSTANTIATE_TEST_SUITE_P(Switches, WindowsMovies, ::testing::Range(0, 32), ParamName);
INSTANTIATE_TEST_SUITE_P(Loop, WindowsMovies, ::testing::Values(32, 32 | 16, 32 | 8 | 1, 63), ParamName);

class WindowsCorpus : public ::testing::TestWithParam<int> {};

// The whole corpus, copied into one flat folder, with every set of /B,
// /C, /G and /3.
TEST_P(WindowsCorpus, EverySwitchSetGivesTheLinuxBytes) {
  SKIP_WITHOUT_CORPUS();
  std::vector<std::pair<std::string, Bytes>> inputs;
  std::set<std::string> folded;
  for (const std::string& file : CorpusGifs()) {
    std::string name = file;
    std::replace(name.begin(), name.end(), '/', '_');
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(c)); });
    ASSERT_TRUE(folded.insert(lower).second) << name << ": two names differing in case only";
    Bytes bytes;
    ASSERT_TRUE(ts::ReadFile(CorpusDir() + "/" + file, bytes)) << file;
    inputs.emplace_back(name, bytes);
  }
  ASSERT_GT(inputs.size(), 200u);
  ExpectSameBatch(inputs, SwitchArgs(GetParam()), 900);
}

INSTANTIATE_TEST_SUITE_P(Switches, WindowsCorpus, ::testing::Range(0, 16), ParamName);

}  // namespace
