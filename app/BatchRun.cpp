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
#include "frames/BitmapWorkers.h"
#include "platform/Console.h"
#include "platform/FileFind.h"
#include "platform/Framework.h"
#include "platform/System.h"

namespace {

using platform::Stream;

constexpr int kMaxThreads = 1024;
constexpr uint64_t kMaxMemoryBudget = uint64_t{2} << 30;

struct RunOptions {
  bool quiet = false;
  JobOptions job;
};

// Upper-cases the argument in place and sets the option it names; false for
// anything that is not exactly one of the seven switches.
bool ApplySwitch(char* argument, RunOptions& options) {
  platform::UpperCaseAscii(argument);
  if (std::strcmp(argument, "/Q") == 0) {
    options.quiet = true;
  } else if (std::strcmp(argument, "/C") == 0) {
    options.job.optimizeCanvas = true;
  } else if (std::strcmp(argument, "/B") == 0) {
    options.job.borderCorrection = true;
  } else if (std::strcmp(argument, "/G") == 0) {
    options.job.useGifBackground = true;
  } else if (std::strcmp(argument, "/2") == 0) {
    options.job.tagVersion = 2;
  } else if (std::strcmp(argument, "/3") == 0) {
    options.job.tagVersion = 3;
  } else if (std::strcmp(argument, "/T") == 0) {
    options.job.trueTiming = true;
  } else {
    return false;
  }
  return true;
}

// Threads doing work: MOVITRA_THREADS when it is a whole number from 1 to
// 1024, else as many as the CPUs this process may use.
int ThreadCount(ConsoleReport& console) {
  const int usable = std::min(platform::UsableCpuCount(), kMaxThreads);
  const char* setting = std::getenv("MOVITRA_THREADS");
  if (setting == nullptr) return usable;
  char* end = nullptr;
  const long value = std::strtol(setting, &end, 10);
  if (setting[0] >= '0' && setting[0] <= '9' && *end == '\0' && value >= 1 && value <= kMaxThreads) {
    return static_cast<int>(value);
  }
  console.Err("movitrax: MOVITRA_THREADS=\"" + std::string(setting) + "\" is not a whole number from 1 to 1024; using " +
              std::to_string(usable) + " threads\n");
  return usable;
}

// Half of the machine's memory, at most 2 GiB, for screens and frames in
// flight.
uint64_t MemoryBudget() {
  const uint64_t physical = platform::PhysicalMemoryBytes();
  return physical == 0 ? kMaxMemoryBudget : std::min(kMaxMemoryBudget, physical / 2);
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

JobResult ConvertGuarded(const BatchJob& job, const JobOptions& options, BitmapWorkers& workers,
                         Deflater& deflater) {
  // Whatever a job runs out of fails that job, never the batch.
  try {
    return ConvertFile(job.input, job.output, options, workers, deflater);
  } catch (const std::bad_alloc&) {
    return JobResult{false, platform::ErrorText(ENOMEM), ""};
  }
}

// Several files at once: every job is handed to the pool, in list order.
class ParallelRun {
 public:
  ParallelRun(std::vector<std::unique_ptr<BatchJob>>& jobs, const JobOptions& options, int threads)
      : pool_(threads, MemoryBudget()) {
    for (const std::unique_ptr<BatchJob>& job : jobs) {
      BatchJob* before = job->after == SIZE_MAX ? nullptr : jobs[job->after].get();
      pool_.PostFile([this, &job = *job, before, &options](Deflater& deflater) {
        if (before != nullptr) pool_.HelpUntil([before] { return before->done.load(); }, deflater);
        job.result = ConvertGuarded(job, options, pool_, deflater);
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

  // The first argument is always the file pattern, never a switch.
  RunOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string typed = argv[i];
    if (!ApplySwitch(argv[i], options)) {
      console.Out(std::string(kUsageText) + "\n");
      HintAtShellExpansion(console, typed);
      return 4;
    }
  }

  const std::string fileSpec = first;
  platform::FileFind finder;
  if (!finder.FindFile(fileSpec)) {
    HintAtFolder(console, fileSpec);
    console.Out(LastLine("Sorry: file/s " + fileSpec + " not found."));
    return 3;
  }
  HintAtFolder(console, fileSpec);
  // The list is complete before the first job, so the movies written by this
  // run are never picked up by it.
  FileList list;
  for (bool more = true; more;) {
    more = finder.FindNextFile();
    if (finder.IsRegularFile()) list.push_back(finder.GetFilePath());
  }

  std::vector<std::unique_ptr<BatchJob>> jobs;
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

  // One thread converts every file here, each after its line; more convert
  // several at once, and the lines, warnings, errors and count come out as
  // they would one file after another.
  JobCounters counters;
  options.job.counters = &counters;
  if (!options.quiet && !jobs.empty()) {
    console.StartProgress(jobs.size(), counters, [&jobs] {
      uint64_t bytes = 0;
      for (const std::unique_ptr<BatchJob>& job : jobs) bytes += platform::FileSizeOf(job->input);
      return bytes;
    });
  }
  const int threads = jobs.empty() ? 1 : ThreadCount(console);
  std::unique_ptr<ParallelRun> parallel;
  if (threads > 1) parallel = std::make_unique<ParallelRun>(jobs, options.job, threads);
  InlineWorkers inlineWorkers;
  Deflater deflater;
  int converted = 0;
  bool writeFailed = false;
  for (const std::unique_ptr<BatchJob>& job : jobs) {
    if (!options.quiet) console.Out(job->input + " -> " + job->output + "\n");
    if (parallel) {
      parallel->WaitFor(*job);
    } else {
      job->result = ConvertGuarded(*job, options.job, inlineWorkers, deflater);
    }
    console.FileDone();
    if (!options.quiet && !job->result.warning.empty()) {
      console.Err("Warning: " + job->input + ": " + job->result.warning + "\n");
    }
    if (job->result.written) {
      ++converted;
    } else {
      console.Err("Error: cannot write " + job->output + ": " + job->result.reason + "\n");
      writeFailed = true;
    }
  }
  parallel.reset();
  console.StopProgress();
  console.Out(LastLine(std::to_string(converted) + " file/s converted."));
  return writeFailed ? 5 : 0;
}
