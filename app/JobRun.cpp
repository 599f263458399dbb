#include "app/JobRun.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>

#include "app/ConsoleReport.h"
#include "app/Namesakes.h"
#include "app/Report.h"
#include "app/WorkerPool.h"
#include "base/Limits.h"
#include "convert/Convert.h"
#include "frames/BitmapWorkers.h"
#include "platform/FileFind.h"
#include "platform/Framework.h"
#include "platform/System.h"

namespace movitra {

namespace {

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

struct BatchJob {
  size_t index = 0;  // in the list
  std::string input, output;
  // The earlier input whose movie this run wrote at output: this one is not
  // converted ("" for none).
  std::string holder;
  bool started = false;  // converted (or on its way) or decided against
  ConvertResult result;
  std::atomic<bool> done{false};
};

// The words after "Error: " of a finished job, "" for a movie written.
std::string ErrorWords(const BatchJob& job) {
  if (job.holder.empty()) return job.result.ErrorWords(job.input, job.output);
  return "cannot write " + job.output + ": it holds the movie of " + job.holder + ", written earlier in this run";
}

// Says what a finished job leaves to say, on the console and in the
// report, and counts it.
void ReportJob(const BatchJob& job, bool quiet, ConsoleReport& console, Report& report, JobTotals& totals) {
  console.FileDone();
  const std::string error = ErrorWords(job);
  console.ResultLines(job.input, job.result.warning, error, quiet);
  report.File(job.input, job.output, job.result, error);
  if (error.empty()) {
    ++totals.converted;
  } else if (job.holder.empty() && job.result.Refused()) {
    ++totals.refused;
  } else {
    ++totals.notWritten;
  }
}

// A job's conversion on the calling thread; bitmaps may be handed to
// workers. Into a /O: folder, the folder is made when the movie is there
// to be written.
ConvertResult ConvertJob(const BatchJob& job, const RunOptions& options, BitmapWorkers& workers,
                         JobCounters& counters) {
  ConvertRequest request{GifSource::File(job.input), MovieSink::File(job.output), options.switches};
  request.sink.makeFolders = !options.outputFolder.empty();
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
  std::shared_ptr<BatchJob> Next() {
    auto job = std::make_shared<BatchJob>();
    job->index = next_;
    TakeListEntry(files_, next_, job->input, job->output);
    if (!options_.outputFolder.empty()) {
      job->output = OutputInFolder(options_.outputFolder, MovieNameFor(std::string(files_.Relative(next_))));
    }
    ++next_;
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
  ParallelRun(int threads, const RunOptions& options, JobCounters& counters)
      : options_(options), counters_(counters), pool_(threads, MemoryBudget()) {}

  void Post(const std::shared_ptr<BatchJob>& job) {
    pool_.PostFile([this, job] {
      job->result = ConvertJob(*job, options_, pool_, counters_);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job->done = true;
      }
      finished_.notify_all();
    });
  }

  void WaitFor(const BatchJob& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&job] { return job.done.load(); });
  }

 private:
  const RunOptions& options_;
  JobCounters& counters_;
  std::mutex mutex_;
  std::condition_variable finished_;
  WorkerPool pool_;  // last: its workers end before the rest goes
};

// One thread converts every file here, each after its line; more convert
// several at once, and the lines, warnings, errors and count come out as
// they would one file after another. Whether a job is converted at all is
// decided on this thread, once every earlier job of its movie's path is
// reported: the same decision whatever the threads.
class JobRun {
 public:
  JobRun(const PathList& files, const RunOptions& options, bool fileLines, ConsoleReport& console, Report& report)
      : files_(files),
        options_(options),
        fileLines_(fileLines),
        console_(console),
        report_(report),
        namesakes_(files, !options.outputFolder.empty()) {}

  JobTotals Run() {
    if (fileLines_ && !files_.Empty()) {
      console_.StartProgress(files_.Size(), counters_, [this] {
        uint64_t bytes = 0;
        for (size_t i = 0; i < files_.Size(); ++i) bytes += platform::FileSizeOf(std::string(files_[i]));
        return bytes;
      });
    }
    const int threads = files_.Empty() ? 1 : ThreadCount(console_);
    if (threads > 1) parallel_ = std::make_unique<ParallelRun>(threads, options_, counters_);
    const size_t ahead = threads > 1 ? kJobsAheadPerThread * static_cast<size_t>(threads) : 1;
    JobQueue queue(files_, options_);
    while (!queue.Empty() || !inFlight_.empty()) {
      while (!queue.Empty() && inFlight_.size() < ahead) {
        inFlight_.push_back(queue.Next());
        if (parallel_ && Ready(*inFlight_.back())) Start(inFlight_.back());
      }
      Finish(inFlight_.front());
      inFlight_.pop_front();
    }
    parallel_.reset();
    console_.StopProgress();
    return totals_;
  }

 private:
  // Whether every earlier job of the job's movie path is reported.
  bool Ready(const BatchJob& job) const {
    const size_t before = namesakes_.Before(job.index);
    return before == Namesakes::kNone || before < reported_;
  }

  // Converts the job (on the pool, or here), or not at all when its path
  // holds the movie of an earlier input of this run.
  void Start(const std::shared_ptr<BatchJob>& job) {
    job->started = true;
    const size_t holder = namesakes_.Holder(job->index);
    if (holder != Namesakes::kNone) {
      job->holder = std::string(files_[holder]);
      job->done = true;
    } else if (parallel_) {
      parallel_->Post(job);
    } else {
      job->result = ConvertJob(*job, options_, inlineWorkers_, counters_);
      job->done = true;
    }
  }

  void Finish(const std::shared_ptr<BatchJob>& job) {
    if (fileLines_) console_.Out(job->input + " -> " + job->output + "\n");
    if (!job->started) Start(job);
    if (parallel_) parallel_->WaitFor(*job);
    ReportJob(*job, options_.quiet, console_, report_, totals_);
    if (job->holder.empty() && job->result.Written()) namesakes_.Written(job->index);
    ++reported_;
    // Jobs that waited for this one's outcome may go now.
    for (const std::shared_ptr<BatchJob>& waiting : inFlight_) {
      if (!waiting->started && Ready(*waiting)) Start(waiting);
    }
  }

  const PathList& files_;
  const RunOptions& options_;
  const bool fileLines_;
  ConsoleReport& console_;
  Report& report_;
  Namesakes namesakes_;
  JobCounters counters_;
  InlineWorkers inlineWorkers_;
  std::unique_ptr<ParallelRun> parallel_;
  std::deque<std::shared_ptr<BatchJob>> inFlight_;
  size_t reported_ = 0;  // jobs reported, in list order
  JobTotals totals_;
};

}  // namespace

JobTotals RunJobs(const PathList& files, const RunOptions& options, bool fileLines, ConsoleReport& console,
                  Report& report) {
  return JobRun(files, options, fileLines, console, report).Run();
}

bool TakeListEntry(const PathList& list, size_t j, std::string& input, std::string& output) {
  if (j >= list.Size()) return false;
  input = std::string(list[j]);
  output = MovieNameFor(input);
  return IsGifName(input);
}

std::string OutputInFolder(const std::string& folder, const std::string& relative) {
  return platform::AbsolutePath(platform::JoinPath(folder, relative));
}


}  // namespace movitra
