#include "app/BatchRun.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>

#include "app/CommandLine.h"
#include "app/ConsoleReport.h"
#include "app/StandardStreams.h"
#include "app/UsageText.h"
#include "app/WorkerPool.h"
#include "base/Limits.h"
#include "convert/Convert.h"
#include "frames/BitmapWorkers.h"
#include "platform/Console.h"
#include "platform/FileFind.h"
#include "platform/Framework.h"
#include "platform/System.h"

namespace movitra {

namespace {

using platform::Stream;

// Files a pool of threads works on at once, per thread, ahead of the one
// whose line is printed next: enough to keep every thread busy, few enough
// that a list of millions holds little more than its paths.
constexpr size_t kJobsAheadPerThread = 4;

// Threads doing work: MOVITRA_THREADS when it is a whole number from 1 to
// 1024, else as many as the CPUs this process may use.
int ThreadCount(ConsoleReport& console) {
  const int usable = std::min(platform::UsableCpuCount(), limits::kMaxThreads);
  const char* setting = std::getenv("MOVITRA_THREADS");
  if (setting == nullptr) return usable;
  char* end = nullptr;
  const long value = std::strtol(setting, &end, 10);
  if (setting[0] >= '0' && setting[0] <= '9' && *end == '\0' && value >= 1 && value <= limits::kMaxThreads) {
    return static_cast<int>(value);
  }
  console.Err("movitrax: MOVITRA_THREADS=\"" + std::string(setting) + "\" is not a whole number from 1 to " +
              std::to_string(limits::kMaxThreads) + "; using " + std::to_string(usable) + " threads\n");
  return usable;
}

// Half of the machine's memory, at most 2 GiB, for screens and frames in
// flight.
uint64_t MemoryBudget() {
  const uint64_t physical = platform::PhysicalMemoryBytes();
  return physical == 0 ? limits::kMaxMemoryBudget : std::min(limits::kMaxMemoryBudget, physical / 2);
}

// On a terminal the lines that the batch ends with get a line end, so that
// the shell's prompt does not run into them; pipes and files get the bytes
// scripts have always read.
std::string LastLine(const std::string& text) {
  return platform::IsTerminal(Stream::kOut) ? text + "\n" : text;
}

void HintAtFolder(ConsoleReport& console, const std::string& fileSpec) {
  if (platform::KindOf(fileSpec) != platform::PathKind::kFolder) return;
  console.Err("movitrax: \"" + fileSpec + "\" is a folder; to convert the GIF files in it, run: movitrax " +
              platform::ShellQuoted(platform::JoinPath(fileSpec, "*.gif")) + "\n");
}

// A switch given first, where the file pattern belongs.
void HintAtOrder(ConsoleReport& console, const std::string& first) {
  if (!IsSwitch(first) && !LooksLikeSwitch(first)) return;
  console.Err("movitrax: the file specification comes first, then the switches, as in: movitrax " +
              platform::ShellQuoted("*.gif") + " /Q\n");
}

void PrintUsage(ConsoleReport& console, bool toStandardError) {
  const std::string text = std::string(kUsageText) + "\n";
  if (toStandardError) {
    console.Err(text);
  } else {
    console.Out(text);
  }
}

// Every pattern searched, in order; the GIF files they list, each
// once. Prints the folder hints and the not-found lines (whose line end
// waits for what follows).
struct Listing {
  PathList files;
  bool anyMatched = false;
  bool anyMissing = false;
};

Listing ListFiles(const std::vector<std::string>& specs, ConsoleReport& console) {
  Listing listing;
  for (size_t i = 0; i < specs.size(); ++i) {
    platform::FileFind finder;
    const bool found = finder.FindFile(specs[i]);
    HintAtFolder(console, specs[i]);
    if (!found) {
      listing.anyMissing = true;
      console.OutUnended("Sorry: file/s " + specs[i] + " not found.");
      if (i == 0) HintAtOrder(console, specs[i]);
      continue;
    }
    listing.anyMatched = true;
    // The list is complete before the first job, so the movies written by
    // this run are never picked up by it.
    for (bool more = true; more;) {
      more = finder.FindNextFile();
      if (finder.IsRegularFile() && IsGifName(finder.GetFilePath())) listing.files.Add(finder.GetFilePath());
    }
  }
  listing.files.RemoveRepeats();
  return listing;
}

struct BatchJob {
  std::string input, output;
  std::shared_ptr<BatchJob> after;  // an earlier job writing the same output, which must finish first
  ConvertResult result;
  std::atomic<bool> done{false};
};

// How the files of a batch went.
struct Totals {
  int converted = 0;
  bool writeFailed = false;   // a movie could not be written
  bool inputRefused = false;  // an input could not be read or was no GIF
};

// Prints what a finished job leaves to say, and counts it.
void ReportJob(const BatchJob& job, bool quiet, ConsoleReport& console, Totals& totals) {
  console.FileDone();
  console.ResultLines(job.result, job.input, job.output, quiet);
  totals.converted += job.result.Written() ? 1 : 0;
  totals.inputRefused = totals.inputRefused || job.result.Refused();
  totals.writeFailed = totals.writeFailed || job.result.outcome == Outcome::kNotWritten;
}

// A job's conversion on the calling thread; bitmaps may be handed to
// workers.
ConvertResult ConvertJob(const BatchJob& job, const Switches& options, BitmapWorkers& workers,
                         JobCounters& counters) {
  ConvertRequest request{GifSource::File(job.input), MovieSink::File(job.output), options};
  request.workers = &workers;
  request.counters = &counters;
  return Convert(request);
}

// The jobs of a list, made at their turn: the output is derived then, and
// the files far ahead hold nothing but their paths.
class JobQueue {
 public:
  JobQueue(const PathList& files, const RunOptions& options) : files_(files), options_(options) {}
  bool Empty() const { return next_ == files_.Size(); }
  // The next file's job; one writing the same output as a job still in
  // flight follows it. a.gif and a.GIF both give a.swf: the later one must
  // win, as it would one file after another.
  std::shared_ptr<BatchJob> Next(const std::deque<std::shared_ptr<BatchJob>>& inFlight) {
    auto job = std::make_shared<BatchJob>();
    TakeListEntry(files_, next_++, job->input, job->output);
    if (!options_.outputFolder.empty()) job->output = OutputInFolder(options_.outputFolder, job->output);
    for (auto it = inFlight.rbegin(); it != inFlight.rend(); ++it) {
      if (platform::ComparePaths((*it)->output, job->output) == 0) {
        job->after = *it;
        break;
      }
    }
    return job;
  }

 private:
  const PathList& files_;
  const RunOptions& options_;
  size_t next_ = 0;
};

// Several files at once: each job is handed to the pool once it is among
// the next few of the list.
class ParallelRun {
 public:
  ParallelRun(int threads, const Switches& options, JobCounters& counters)
      : options_(options), counters_(counters), pool_(threads, MemoryBudget()) {}

  void Post(const std::shared_ptr<BatchJob>& job) {
    pool_.PostFile([this, job] {
      if (job->after) pool_.HelpUntil([&job] { return job->after->done.load(); });
      job->result = ConvertJob(*job, options_, pool_, counters_);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job->done = true;
      }
      finished_.notify_all();
      pool_.Notify();
    });
  }

  void WaitFor(const BatchJob& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&job] { return job.done.load(); });
  }

 private:
  const Switches& options_;
  JobCounters& counters_;
  std::mutex mutex_;
  std::condition_variable finished_;
  WorkerPool pool_;  // last: its workers end before the rest goes
};

// One thread converts every file here, each after its line; more convert
// several at once, and the lines, warnings, errors and count come out as
// they would one file after another.
Totals RunJobs(const PathList& files, const RunOptions& options, ConsoleReport& console) {
  JobCounters counters;
  if (!options.quiet && !files.Empty()) {
    console.StartProgress(files.Size(), counters, [&files] {
      uint64_t bytes = 0;
      for (size_t i = 0; i < files.Size(); ++i) bytes += platform::FileSizeOf(std::string(files[i]));
      return bytes;
    });
  }
  const int threads = files.Empty() ? 1 : ThreadCount(console);
  std::unique_ptr<ParallelRun> parallel;
  if (threads > 1) parallel = std::make_unique<ParallelRun>(threads, options.switches, counters);
  const size_t ahead = threads > 1 ? kJobsAheadPerThread * static_cast<size_t>(threads) : 1;
  InlineWorkers inlineWorkers;
  JobQueue queue(files, options);
  std::deque<std::shared_ptr<BatchJob>> inFlight;
  Totals totals;
  while (!queue.Empty() || !inFlight.empty()) {
    while (!queue.Empty() && inFlight.size() < ahead) {
      inFlight.push_back(queue.Next(inFlight));
      if (parallel) parallel->Post(inFlight.back());
    }
    BatchJob& job = *inFlight.front();
    if (!options.quiet) console.Out(job.input + " -> " + job.output + "\n");
    if (parallel) {
      parallel->WaitFor(job);
    } else {
      job.result = ConvertJob(job, options.switches, inlineWorkers, counters);
    }
    ReportJob(job, options.quiet, console, totals);
    inFlight.pop_front();
  }
  parallel.reset();
  console.StopProgress();
  return totals;
}

// A batch over file patterns: exit 3 when none matched anything,
// else 5 if a movie could not be written, 6 if an input could not be
// converted, 3 if a pattern matched nothing, 0.
int RunFiles(const CommandLine& line, ConsoleReport& console) {
  const Listing listing = ListFiles(line.specs, console);
  if (!listing.anyMatched) return 3;
  const Totals totals = RunJobs(listing.files, line.options, console);
  console.Out(LastLine(std::to_string(totals.converted) + " file/s converted."));
  return totals.writeFailed ? 5 : totals.inputRefused ? 6 : listing.anyMissing ? 3 : 0;
}

// Everything after the framework's start-up.
int Run(int argc, char** argv, ConsoleReport& console) {
  if (argc <= 1) {
    console.Out(std::string(kUsageText) + "\n");
    platform::WaitForKeyAfterUsage();
    return 2;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "/?") {
    console.Out(std::string(kUsageText) + "\n");
    return 0;
  }
  if (first == "--version") {
    console.Out("movitrax " MOVITRA_VERSION "\n");
    return 0;
  }
  CommandLine line;
  std::string bad;
  const ParseResult parsed = ParseCommandLine(argc, argv, line, bad);
  if (parsed != ParseResult::kRun) {
    // With "-" the movie's stream is standard output: the text goes beside it.
    PrintUsage(console, line.standardStreams);
    if (parsed == ParseResult::kBadSwitch) {
      console.Err("movitrax: \"" + bad + "\" is not a switch; the switches are " + SwitchList() + " and /O:DIR\n");
    }
    return 4;
  }
  return line.standardStreams ? ConvertStandardStreams(line.options, console) : RunFiles(line, console);
}

}  // namespace

bool TakeListEntry(const PathList& list, size_t j, std::string& input, std::string& output) {
  if (j >= list.Size()) return false;
  input = std::string(list[j]);
  output = MovieNameFor(input);
  return IsGifName(input);
}

std::string OutputInFolder(const std::string& folder, const std::string& output) {
  size_t name = output.size();
  while (name > 0 && !platform::IsPathSeparator(output[name - 1])) --name;
  return platform::AbsolutePath(platform::JoinPath(folder, output.substr(name)));
}

int RunBatch(int argc, char** argv, const RunSettings& settings) {
  ConsoleReport console(settings.progressDelayMs);
  if (!platform::StartFramework()) {
    console.Err("Fatal Error: MFC initialization failed\n");
    return 1;
  }
  const int code = Run(argc, argv, console);
  // A console window made for this run alone would close before its
  // output could be read.
  if (platform::PausesAtExit(settings.pauseAtExit)) {
    console.Err("Press any key to close this window.\n");
    platform::WaitForKey();
  }
  return code;
}

}  // namespace movitra
