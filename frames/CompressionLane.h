// Frame bitmaps compressed while the reader decodes on: on other threads
// where there are workers and memory for them, else on the reader's own.
// Whichever thread compresses a frame, the frames come back to the reader's
// thread in the order they went in, so that the order of the movie's tags
// is a matter of construction and never of timing. The lane owns the
// frames in flight, the memory budget they hold and the deflaters.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "base/FrameImage.h"
#include "swf/BitsLossless.h"

namespace movitra {

class BitmapWorkers;

// What became of a frame's bitmap.
enum class BitmapOutcome {
  kCompressed,
  kNotCompressed,  // zlib failed on it
  kOutOfMemory,
};

class CompressionLane {
 public:
  // Receives each frame once its bitmap is done, in order, on the thread
  // that calls Submit and Finish; the frame's pixels and palette are gone
  // by then. It answers whether to go on: after false, or after it threw,
  // no frame is handed back any more (the movie is given up), but those in
  // flight are still waited for, since their tasks refer to them.
  using Done = std::function<bool(const FrameImage& frame, BitmapOutcome outcome, const CompressedBitmap& bitmap)>;

  // level: zlib's compression level for every bitmap; smallest (/Z):
  // CompressBitmapSmallest's streams instead.
  CompressionLane(BitmapWorkers& workers, int level, bool smallest, Done done);
  // Waits for the frames still in flight, handing none back, and gives the
  // file's memory back.
  ~CompressionLane();
  CompressionLane(const CompressionLane&) = delete;
  CompressionLane& operator=(const CompressionLane&) = delete;

  // Once a file's screen size is known: what converting it holds at once
  // (the screen, a frame with its border and its bitmap, the rest of the
  // conversion), admitted beside the other files in flight; waits,
  // compressing meanwhile, until it fits.
  void AdmitScreen(int width, int height);
  // Takes a frame (one without pixels passes straight through), compresses
  // it here or hands it to a worker, and hands back every frame at the front
  // that is done.
  void Submit(FrameImage frame);
  // Hands back every frame still in flight.
  void Finish();

 private:
  struct InFlight;
  void HandOver(InFlight& pending);
  // Waits for the oldest frame in flight to be compressed.
  void AwaitOldest();
  // Hands back the frames at the front that are done; with wait, all.
  void HandBackFinished(bool wait);

  BitmapWorkers& workers_;
  const int level_;
  const bool smallest_;
  const Done done_;
  uint64_t admitted_ = 0;  // memory budget the file holds
  bool stopped_ = false;
  std::deque<std::unique_ptr<InFlight>> inFlight_;
};

}  // namespace movitra
