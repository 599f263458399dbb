// Threads that compress frame bitmaps while the reader decodes on, and the
// memory that files and frames in flight may hold. The compression lane
// hands its bitmaps here.
#pragma once

#include <cstdint>
#include <functional>

namespace movitra {

class BitmapWorkers {
 public:
  virtual ~BitmapWorkers() = default;
  // Threads doing work in all, the caller's included.
  virtual int Threads() const = 0;
  // Called once a file's screen size is known, for what converting it may
  // hold at once: waits, running posted tasks meanwhile, until that fits
  // the budget beside the other files in flight. Given back with Release.
  virtual void AdmitFile(uint64_t bytes) = 0;
  // Takes bytes from the memory budget for a frame in flight; false when
  // they do not fit now (the caller then compresses on its own thread).
  virtual bool TryReserve(uint64_t bytes) = 0;
  virtual void Release(uint64_t bytes) = 0;
  // Runs task on some thread.
  virtual void Post(std::function<void()> task) = 0;
  // Runs posted tasks on the calling thread until done() holds, which only
  // posted tasks can bring about.
  virtual void HelpUntil(const std::function<bool()>& done) = 0;
  // Waits, taking on no task, until done() holds, which a task already
  // running on another thread brings about.
  virtual void WaitUntil(const std::function<bool()>& done) = 0;
};

// No other threads: every bitmap is compressed by the reader itself, in turn.
class InlineWorkers final : public BitmapWorkers {
 public:
  int Threads() const override { return 1; }
  void AdmitFile(uint64_t) override {}
  bool TryReserve(uint64_t) override { return false; }
  void Release(uint64_t) override {}
  void Post(std::function<void()> task) override { task(); }
  void HelpUntil(const std::function<bool()>&) override {}
  void WaitUntil(const std::function<bool()>&) override {}
};

}  // namespace movitra
