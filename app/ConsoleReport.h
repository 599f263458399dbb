// What a batch writes to the console, and the status line that shows its
// progress on a terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/JobCounters.h"

namespace movitra {

class ConsoleReport {
 public:
  // progressDelayMs: how long a run goes before its status line appears.
  explicit ConsoleReport(long progressDelayMs) : progressDelayMs_(progressDelayMs) {}
  ~ConsoleReport() { StopProgress(); }
  ConsoleReport(const ConsoleReport&) = delete;
  ConsoleReport& operator=(const ConsoleReport&) = delete;

  // Text for standard output or standard error; a status line on the
  // terminal is cleared first and drawn again after.
  void Out(const std::string& text);
  void Err(const std::string& text);
  // A line on standard output whose line end is written only once more
  // standard output follows (at once on a terminal, where the other stream
  // shows in between): a batch's output ends without one.
  void OutUnended(const std::string& text);
  // What a file's conversion leaves to say on standard error: its warning
  // (unless quiet), then its error (the words after "Error: "; "" for none).
  void ResultLines(const std::string& input, const std::string& warning, const std::string& error, bool quiet);

  // On a terminal (standard error), from the progress delay into the run
  // on, a status line rewritten in place: files done of totalFiles, images,
  // bytes read and written, elapsed and remaining time. totalBytes, the
  // input's size, is asked for only then.
  void StartProgress(size_t totalFiles, const JobCounters& counters, const std::function<uint64_t()>& totalBytes);
  void FileDone() { ++filesDone_; }
  // Clears the status line for good.
  void StopProgress();

 private:
  void Write(bool toErr, const std::string& text);
  void Tick(long delayMs);
  std::string Status() const;

  const long progressDelayMs_;
  std::mutex mutex_;
  std::condition_variable stop_;
  std::thread ticker_;
  bool stopping_ = false;
  bool shown_ = false;  // the status line is on the terminal
  bool lineOpen_ = false;  // standard output's last line waits for its end
  const JobCounters* counters_ = nullptr;
  size_t totalFiles_ = 0;
  uint64_t totalBytes_ = 0;
  std::atomic<size_t> filesDone_{0};
  std::chrono::steady_clock::time_point start_;
};

}  // namespace movitra
