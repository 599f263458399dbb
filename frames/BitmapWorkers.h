// Threads that compress frame bitmaps while the reader decodes on, and the
// memory that frames in flight may hold. The conversion of a file hands its
// bitmaps here and writes each frame's tags in movie order once compressed.
#pragma once

#include <cstdint>
#include <functional>

#include "swf/BitsLossless.h"

namespace movitra {

class BitmapWorkers {
 public:
  virtual ~BitmapWorkers() = default;
  // Threads doing work in all, the caller's included.
  virtual int Threads() const = 0;
  // Called once a file's screen size is known, for what converting it may
  // hold at once (screen buffer, a frame and its bitmap, and the rest):
  // waits, compressing meanwhile, until that fits the budget beside the
  // other files in flight. Given back with Release.
  virtual void AdmitFile(uint64_t bytes, Deflater& deflater) = 0;
  // Takes bytes from the memory budget for a frame in flight; false when
  // they do not fit now (the caller then compresses on its own thread).
  virtual bool TryReserve(uint64_t bytes) = 0;
  virtual void Release(uint64_t bytes) = 0;
  // Runs task on some thread, with that thread's deflater.
  virtual void Post(std::function<void(Deflater&)> task) = 0;
  // Runs posted tasks on the calling thread (with its deflater) until done()
  // holds, which only posted tasks can bring about.
  virtual void HelpUntil(const std::function<bool()>& done, Deflater& deflater) = 0;
};

// No other threads: every bitmap is compressed by the reader itself, in turn.
class InlineWorkers final : public BitmapWorkers {
 public:
  int Threads() const override { return 1; }
  void AdmitFile(uint64_t, Deflater&) override {}
  bool TryReserve(uint64_t) override { return false; }
  void Release(uint64_t) override {}
  void Post(std::function<void(Deflater&)> task) override { task(deflater_); }
  void HelpUntil(const std::function<bool()>&, Deflater&) override {}

 private:
  Deflater deflater_;
};

}  // namespace movitra
