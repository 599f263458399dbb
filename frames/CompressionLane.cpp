#include "frames/CompressionLane.h"

#include <atomic>
#include <mutex>
#include <new>
#include <utility>

#include "base/Limits.h"
#include "base/Rows.h"
#include "frames/BitmapWorkers.h"

namespace movitra {

namespace {

// Deflaters lent to whichever thread compresses next. Setting one up costs
// more than compressing a tiny frame, so they are kept from one bitmap, and
// one conversion, to the next: never more of them than threads that have
// compressed at once. Giving one back takes no memory, so a bitmap that
// was compressed is never lost for want of it.
class DeflaterShelf {
 public:
  struct Shelved {
    Deflater deflater;
    Shelved* next = nullptr;
  };
  ~DeflaterShelf() {
    while (free_ != nullptr) delete std::exchange(free_, free_->next);
  }
  Shelved* Take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (free_ != nullptr) return std::exchange(free_, free_->next);
    }
    return new Shelved;
  }
  void Give(Shelved* shelved) {
    std::lock_guard<std::mutex> lock(mutex_);
    shelved->next = free_;
    free_ = shelved;
  }

 private:
  std::mutex mutex_;
  Shelved* free_ = nullptr;
};

DeflaterShelf& Shelf() {
  static DeflaterShelf shelf;
  return shelf;
}

class LentDeflater {
 public:
  LentDeflater() : shelved_(Shelf().Take()) {}
  ~LentDeflater() { Shelf().Give(shelved_); }
  LentDeflater(const LentDeflater&) = delete;
  LentDeflater& operator=(const LentDeflater&) = delete;
  Deflater& Get() { return shelved_->deflater; }

 private:
  DeflaterShelf::Shelved* shelved_;
};

}  // namespace

struct CompressionLane::InFlight {
  FrameImage frame;
  BitmapOutcome outcome = BitmapOutcome::kCompressed;
  CompressedBitmap bitmap;
  uint64_t reserved = 0;  // memory budget taken while in flight
  bool posted = false;    // a worker's task refers to it
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};

  // On any thread, as a task of its own: running out of memory fails this
  // frame alone. Sets done last.
  void Compress(int level, bool smallest) {
    started.store(true, std::memory_order_release);
    try {
      LentDeflater deflater;
      const bool compressed = smallest ? CompressBitmapSmallest(frame, deflater.Get(), bitmap)
                                       : CompressBitmap(frame, level, deflater.Get(), bitmap);
      outcome = compressed ? BitmapOutcome::kCompressed : BitmapOutcome::kNotCompressed;
    } catch (const std::bad_alloc&) {
      outcome = BitmapOutcome::kOutOfMemory;
    }
    frame.Release();
    done.store(true, std::memory_order_release);
  }
  bool Done() const { return done.load(std::memory_order_acquire); }
  bool Started() const { return started.load(std::memory_order_acquire); }
};

CompressionLane::CompressionLane(BitmapWorkers& workers, int level, bool smallest, Done done)
    : workers_(workers), level_(level), smallest_(smallest), done_(std::move(done)) {}

CompressionLane::~CompressionLane() {
  stopped_ = true;
  HandBackFinished(true);
  workers_.Release(admitted_);
}

void CompressionLane::AdmitScreen(int width, int height) {
  if (admitted_ != 0) return;
  const bool allowed = uint64_t(width) * uint64_t(height) <= limits::kMaxScreenPixels;
  const uint64_t screenBytes = allowed ? RowsSize(width, height) : 0;
  const uint64_t frameBytes = allowed ? RowsSize(width + 2, height + 2) + 1024 : 0;
  admitted_ = screenBytes + 2 * frameBytes + tuning::kAdmissionReserve;
  workers_.AdmitFile(admitted_);
}

void CompressionLane::Submit(FrameImage frame) {
  // Frames in flight are bounded, so that memory is: one per other thread
  // busy compressing, and one done and waiting for those before it.
  if (inFlight_.size() > static_cast<size_t>(workers_.Threads())) {
    AwaitOldest();
    HandBackFinished(false);
  }
  inFlight_.push_back(std::make_unique<InFlight>());
  InFlight& p = *inFlight_.back();
  p.frame = std::move(frame);
  if (p.frame.width == 0 || p.frame.height == 0) {
    p.done = true;
  } else {
    HandOver(p);
    if (!p.posted) p.Compress(level_, smallest_);
  }
  HandBackFinished(false);
}

void CompressionLane::AwaitOldest() {
  const InFlight& front = *inFlight_.front();
  // Compressed on another thread, it is waited for without taking on
  // another frame meanwhile: that would keep the frames after it from being
  // handed over for a whole frame's compression, while the workers run
  // dry. One still queued is helped along.
  while (!front.Done()) {
    if (front.Started()) {
      workers_.WaitUntil([&front] { return front.Done(); });
    } else {
      workers_.HelpUntil([&front] { return front.Done() || front.Started(); });
    }
  }
}

void CompressionLane::HandOver(InFlight& p) {
  // What the frame holds while in flight: its own copy of the pixels, and
  // at most about as much again of compressed data; with /Z also the
  // compressors' copy of the data, their output and zopfli's tables.
  const uint64_t payload = p.frame.PayloadSize();
  const uint64_t need = 2 * payload + 1024 + (smallest_ ? SmallestWorkingMemory(payload) : 0);
  if (workers_.Threads() <= 1 || payload < tuning::kSmallestHandedOver || !workers_.TryReserve(need)) return;
  p.reserved = need;
  p.frame.OwnPixels();  // the next image overwrites the screen
  const int level = level_;
  const bool smallest = smallest_;
  workers_.Post([&p, level, smallest] { p.Compress(level, smallest); });
  p.posted = true;
}

void CompressionLane::Finish() { HandBackFinished(true); }

void CompressionLane::HandBackFinished(bool wait) {
  while (!inFlight_.empty()) {
    InFlight& front = *inFlight_.front();
    if (!front.posted && !front.Done()) {
      // Its hand-over ran out of memory before the task was posted.
      front.outcome = BitmapOutcome::kOutOfMemory;
      front.frame.Release();
      front.done = true;
    }
    if (wait) {
      workers_.HelpUntil([&front] { return front.Done(); });
    } else if (!front.Done()) {
      return;
    }
    // Out of the lane before it is handed back: a frame is handed back once
    // at most, whatever its writer does.
    const std::unique_ptr<InFlight> done = std::move(inFlight_.front());
    inFlight_.pop_front();
    workers_.Release(done->reserved);
    if (stopped_) continue;
    stopped_ = true;  // stays so if the writer throws
    stopped_ = !done_(done->frame, done->outcome, done->bitmap);
  }
}

}  // namespace movitra
