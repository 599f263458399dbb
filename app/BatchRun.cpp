#include "app/BatchRun.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "app/ConsoleReport.h"
#include "app/ConvertJob.h"
#include "app/UsageText.h"
#include "app/WorkerPool.h"
#include "base/Limits.h"
#include "frames/BitmapWorkers.h"
#include "platform/Console.h"
#include "platform/FileFind.h"
#include "platform/Framework.h"
#include "platform/System.h"

namespace {

using platform::Stream;

struct RunOptions {
  bool quiet = false;
  ConvertOptions convert;
};

struct Switch {
  const char* name;
  void (*apply)(RunOptions& options);
};

const Switch kSwitches[] = {
    {"/Q", [](RunOptions& o) { o.quiet = true; }},
    {"/C", [](RunOptions& o) { o.convert.trim = true; }},
    {"/B", [](RunOptions& o) { o.convert.border = true; }},
    {"/G", [](RunOptions& o) { o.convert.background = true; }},
    {"/2", [](RunOptions& o) { o.convert.placeObject2 = false; }},
    {"/3", [](RunOptions& o) { o.convert.placeObject2 = true; }},
    {"/T", [](RunOptions& o) { o.convert.timing = true; }},
    {"/L", [](RunOptions& o) { o.convert.loop = true; }},
};

// Upper-cases the argument in place and sets the option it names; false for
// anything that is not exactly one of the switches.
bool ApplySwitch(char* argument, RunOptions& options) {
  platform::UpperCaseAscii(argument);
  for (const Switch& s : kSwitches) {
    if (std::strcmp(argument, s.name) == 0) {
      s.apply(options);
      return true;
    }
  }
  return false;
}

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

// What a shell made of an unquoted wildcard, or a folder, deserves a word.
void HintAtShellExpansion(ConsoleReport& console, const std::string& argument) {
  if (platform::KindOf(argument) == platform::PathKind::kNothing) return;
  console.Err("movitrax: \"" + argument + "\" is not a switch; quote wildcards (" + platform::ShellQuoted("*.gif") +
              ") so that movitrax matches them itself\n");
}

void HintAtFolder(ConsoleReport& console, const std::string& fileSpec) {
  if (platform::KindOf(fileSpec) != platform::PathKind::kFolder) return;
  console.Err("movitrax: \"" + fileSpec + "\" is a folder; to convert the GIF files in it, run: movitrax " +
              platform::ShellQuoted(platform::JoinPath(fileSpec, "*.gif")) + "\n");
}

struct BatchJob {
  std::string input, output;
  size_t after = SIZE_MAX;  // an earlier job writing the same output, which must finish first
  JobResult result;
  std::atomic<bool> done{false};
};

// Several files at once: every job is handed to the pool, in list order.
class ParallelRun {
 public:
  ParallelRun(std::vector<std::unique_ptr<BatchJob>>& jobs, const ConvertOptions& options, JobCounters& counters,
              int threads)
      : pool_(threads, MemoryBudget()) {
    for (const std::unique_ptr<BatchJob>& job : jobs) {
      BatchJob* before = job->after == SIZE_MAX ? nullptr : jobs[job->after].get();
      pool_.PostFile([this, &job = *job, before, &options, &counters](Deflater& deflater) {
        if (before != nullptr) pool_.HelpUntil([before] { return before->done.load(); }, deflater);
        job.result = ConvertFile(job.input, job.output, options, pool_, deflater, &counters);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          job.done = true;
        }
        finished_.notify_all();
        pool_.Notify();
      });
    }
  }

  void WaitFor(const BatchJob& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&job] { return job.done.load(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  WorkerPool pool_;  // last: its workers end before the rest goes
};

}  // namespace

bool TakeListEntry(const FileList& list, size_t j, std::string& input, std::string& output) {
  if (j >= list.size()) return false;
  input = list[j];
  output = input;
  const size_t n = input.size();
  if (n < 3) return false;
  if (platform::UpperCaseAscii(input[n - 3]) != 'G' || platform::UpperCaseAscii(input[n - 2]) != 'I' ||
      platform::UpperCaseAscii(input[n - 1]) != 'F') {
    return false;
  }
  output.replace(n - 3, 3, "swf");
  return true;
}

namespace {

// Switches after the file specification; false (with the usage text and,
// where it helps, a hint) at the first that is none.
bool ParseSwitches(int argc, char** argv, RunOptions& options, ConsoleReport& console) {
  // The first argument is always the file pattern, never a switch.
  for (int i = 2; i < argc; ++i) {
    const std::string typed = argv[i];
    if (!ApplySwitch(argv[i], options)) {
      console.Out(std::string(kUsageText) + "\n");
      HintAtShellExpansion(console, typed);
      return false;
    }
  }
  return true;
}

// One job per listed GIF file, in the search's order; false when nothing
// matches the specification.
bool ListJobs(const std::string& fileSpec, ConsoleReport& console, std::vector<std::unique_ptr<BatchJob>>& jobs) {
  platform::FileFind finder;
  const bool found = finder.FindFile(fileSpec);
  HintAtFolder(console, fileSpec);
  if (!found) {
    console.Out(LastLine("Sorry: file/s " + fileSpec + " not found."));
    return false;
  }
  // The list is complete before the first job, so the movies written by this
  // run are never picked up by it.
  FileList list;
  for (bool more = true; more;) {
    more = finder.FindNextFile();
    if (finder.IsRegularFile()) list.push_back(finder.GetFilePath());
  }
  std::map<std::string, size_t> lastWriter;  // output -> the latest job writing it
  std::string input, output;
  for (size_t j = 0; j < list.size(); ++j) {
    if (!TakeListEntry(list, j, input, output)) continue;
    auto job = std::make_unique<BatchJob>();
    job->input = input;
    job->output = output;
    // a.gif and a.GIF both give a.swf: the later one must win, as it would
    // one file after another.
    const auto [it, firstWriter] = lastWriter.emplace(output, jobs.size());
    if (!firstWriter) {
      job->after = it->second;
      it->second = jobs.size();
    }
    jobs.push_back(std::move(job));
  }
  return true;
}

// How the files of a batch went.
struct Totals {
  int converted = 0;
  bool writeFailed = false;  // a movie could not be written
  bool inputRefused = false;  // an input could not be read or was no GIF
  int ExitCode() const { return writeFailed ? 5 : inputRefused ? 6 : 0; }
};

// Prints what a finished job leaves to say, and counts it.
void ReportJob(const BatchJob& job, bool quiet, ConsoleReport& console, Totals& totals) {
  console.FileDone();
  const JobResult& result = job.result;
  if (result.Refused()) {
    console.Err("Error: cannot convert " + job.input + ": " + DescribeProblem(result.refusal) + "\n");
    totals.inputRefused = true;
    return;
  }
  if (!quiet && !result.warning.empty()) console.Err("Warning: " + job.input + ": " + result.warning + "\n");
  if (result.Written()) {
    ++totals.converted;
    return;
  }
  console.Err("Error: cannot write " + job.output + ": " + platform::ErrorText(result.writeError) + "\n");
  totals.writeFailed = true;
}

// One thread converts every file here, each after its line; more convert
// several at once, and the lines, warnings, errors and count come out as
// they would one file after another.
Totals RunJobs(std::vector<std::unique_ptr<BatchJob>>& jobs, const RunOptions& options, ConsoleReport& console) {
  JobCounters counters;
  if (!options.quiet && !jobs.empty()) {
    console.StartProgress(jobs.size(), counters, [&jobs] {
      uint64_t bytes = 0;
      for (const std::unique_ptr<BatchJob>& job : jobs) bytes += platform::FileSizeOf(job->input);
      return bytes;
    });
  }
  const int threads = jobs.empty() ? 1 : ThreadCount(console);
  std::unique_ptr<ParallelRun> parallel;
  if (threads > 1) parallel = std::make_unique<ParallelRun>(jobs, options.convert, counters, threads);
  InlineWorkers inlineWorkers;
  Deflater deflater;
  Totals totals;
  for (const std::unique_ptr<BatchJob>& job : jobs) {
    if (!options.quiet) console.Out(job->input + " -> " + job->output + "\n");
    if (parallel) {
      parallel->WaitFor(*job);
    } else {
      job->result = ConvertFile(job->input, job->output, options.convert, inlineWorkers, deflater, &counters);
    }
    ReportJob(*job, options.quiet, console, totals);
  }
  parallel.reset();
  console.StopProgress();
  return totals;
}

}  // namespace

int RunBatch(int argc, char** argv) {
  ConsoleReport console;
  if (!platform::StartFramework()) {
    console.Err("Fatal Error: MFC initialization failed\n");
    return 1;
  }
  if (argc <= 1) {
    console.Out(std::string(kUsageText) + "\n");
    platform::WaitForKey();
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
  RunOptions options;
  if (!ParseSwitches(argc, argv, options, console)) return 4;
  std::vector<std::unique_ptr<BatchJob>> jobs;
  if (!ListJobs(first, console, jobs)) return 3;
  const Totals totals = RunJobs(jobs, options, console);
  console.Out(LastLine(std::to_string(totals.converted) + " file/s converted."));
  return totals.ExitCode();
}
