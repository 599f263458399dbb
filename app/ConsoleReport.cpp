/*
 * Serializes a batch's console text with a status line kept on standard error. Out, Err and
 * ResultLines all end in Write, which holds mutex_ while it clears the status line, prints and
 * draws it again. StartProgress starts a thread running Tick, which redraws the line under the
 * same mutex until StopProgress sets stopping_ and joins it. The counts in the line are atomics,
 * so converting threads update them without that mutex.
 */
#include "app/ConsoleReport.h"

#include <cstdio>

#include "platform/Console.h"

namespace movitra {

namespace {

using platform::Stream;

// Back to the first column, then erase to the end of the line.
constexpr const char* kClearLine = "\r\x1b[K";
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

// 75 gives "1:15" and 3725 gives "1:02:05".
std::string Duration(long seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
  }
  return text;
}

std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

void ConsoleReport::Out(const std::string& text) { Write(false, text); }
void ConsoleReport::Err(const std::string& text) { Write(true, text); }

// Write first ends a line still open, so two calls into a pipe give "A\nB" with no final line end.
// It takes mutex_ itself, so the lock here must come after it.
void ConsoleReport::OutUnended(const std::string& text) {
  const bool terminal = platform::IsTerminal(Stream::kOut);
  Write(false, terminal ? text + "\n" : text);
  std::lock_guard<std::mutex> lock(mutex_);
  lineOpen_ = !terminal;
}

void ConsoleReport::ResultLines(const std::string& input, const std::string& warning, const std::string& error,
                                bool quiet) {
  if (!quiet && !warning.empty()) Err("Warning: " + input + ": " + warning + "\n");
  if (!error.empty()) Err("Error: " + error + "\n");
}

void ConsoleReport::Write(bool toErr, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lineOpen_ && !toErr) {
    platform::Write(Stream::kOut, "\n");
    lineOpen_ = false;
  }
  if (shown_) platform::Write(Stream::kErr, kClearLine);
  platform::Write(toErr ? Stream::kErr : Stream::kOut, text);
  if (shown_) platform::Write(Stream::kErr, Status());
}

void ConsoleReport::StartProgress(size_t totalFiles, const JobCounters& counters,
                                  const std::function<uint64_t()>& totalBytes) {
  // A second call while the thread runs changes nothing: assigning over a joinable std::thread
  // would end the program.
  if (!platform::IsTerminal(Stream::kErr) || ticker_.joinable()) return;
  counters_ = &counters;
  totalFiles_ = totalFiles;
  totalBytes_ = totalBytes();
  start_ = std::chrono::steady_clock::now();
  const long delayMs = progressDelayMs_;
  if (delayMs <= 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    platform::Write(Stream::kErr, Status());
    shown_ = true;
  }
  ticker_ = std::thread([this, delayMs] { Tick(delayMs); });
}

void ConsoleReport::StopProgress() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // The lock is released before the join, since Tick needs mutex_ to wake and return.
  stop_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  if (shown_) platform::Write(Stream::kErr, kClearLine);
  // From here Write no longer calls Status(), which reads counters that belong to the caller.
  shown_ = false;
}

void ConsoleReport::Tick(long delayMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A run stopped within the delay draws nothing here.
  if (stop_.wait_until(lock, start_ + std::chrono::milliseconds(delayMs), [this] { return stopping_; })) return;
  do {
    platform::Write(Stream::kErr, std::string(shown_ ? kClearLine : "") + Status());
    shown_ = true;
  } while (!stop_.wait_for(lock, kRedrawEvery, [this] { return stopping_; }));
}

std::string ConsoleReport::Status() const {
  const long elapsed = static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_).count());
  // Loaded once, so the test below and the unsigned subtraction see the same value.
  const uint64_t read = counters_->bytesRead.load();
  std::string status = std::to_string(filesDone_.load()) + "/" + std::to_string(totalFiles_) + " files  " +
                       std::to_string(counters_->images.load()) + " images  " + Megabytes(read) + " in  " +
                       Megabytes(counters_->bytesWritten.load()) + " out  " + Duration(elapsed) + " elapsed";
  // What is left of the input, at the pace so far.
  if (read > 0 && totalBytes_ > read && elapsed > 0) {
    // 20 of 50 MB read in 10 s: 10 * 30 / 20 gives "0:15 left".
    const double seconds =
        static_cast<double>(elapsed) * static_cast<double>(totalBytes_ - read) / static_cast<double>(read);
    status += "  " + Duration(static_cast<long>(seconds)) + " left";
  }
  return status;
}

}  // namespace movitra
