// Turns each image the reader hands on into the tags of its movie frames: a
// bitmap, its shape, the placement, the ShowFrames of its delay and, after
// disposal 2 or 3, its removal. A frame's bitmap may be compressed on
// another thread while the reader goes on; its tags reach the spool in
// image order all the same.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "base/ConvertOptions.h"
#include "base/GifImage.h"
#include "base/InputProblem.h"
#include "frames/FrameTiming.h"
#include "frames/PlayCycles.h"

namespace movitra {

class BitmapWorkers;
class BodySpool;
class Deflater;

// What the movie header needs of the body.
struct MovieSummary {
  int canvasWidth = 0;  // pixels, as far as the frames reach
  int canvasHeight = 0;
  int frameCount = 0;    // ShowFrame tags spooled
  int rate256 = 2560;    // frames per second in 8.8 fixed point
  int images = 0;        // images taken
  int loopCount = -1;    // the first looping extension's count, -1 without one
};

class FrameSequencer final : public ImageSink {
 public:
  // The movie body goes to spool; bitmaps are compressed with deflater on
  // this thread, or handed to workers. Problems with images (a bitmap that
  // cannot be compressed, memory that runs out) are noted in problems;
  // imagesCounter, when given, counts the images taken.
  FrameSequencer(const ConvertOptions& options, BodySpool& spool, BitmapWorkers& workers, Deflater& deflater,
                 InputProblems& problems, std::atomic<uint64_t>* imagesCounter);
  // Waits for the frames in flight (writing none) and gives their memory back.
  ~FrameSequencer() override;
  FrameSequencer(const FrameSequencer&) = delete;
  FrameSequencer& operator=(const FrameSequencer&) = delete;

  // The GIF's own timing: the delays of every image to come.
  void PlanTiming(const std::vector<int>& delays);
  // Admits the file to the workers' memory budget and, with /G, spools the
  // background colour.
  void TakeScreen(const GifScreen& screen) override;
  bool TakeImage(const GifImage& image) override;
  void TakeLoopCount(int count) override;
  // Spools the tags of every frame still in flight, in order, and with /L
  // the further cycles.
  void Finish();
  MovieSummary Summary() const;

 private:
  struct PendingFrame;
  void Submit(std::unique_ptr<PendingFrame> pending);
  void HandOver(PendingFrame& pending);
  // Writes the tags of every frame at the front whose bitmap is done; with
  // wait, of all of them.
  void WriteFinishedFrames(bool wait);
  void WriteFrameTags(PendingFrame& pending);

  const ConvertOptions options_;
  BodySpool& spool_;
  BitmapWorkers& workers_;
  Deflater& deflater_;
  InputProblems& problems_;
  std::atomic<uint64_t>* const imagesCounter_;

  FrameTiming timing_;
  PlayCycles display_;
  int backgroundIndex_ = 0;
  bool borderOn_;          // /B, until a full colour table leaves no index for the ring
  uint64_t admitted_ = 0;  // memory budget the file holds
  int nextCharacterId_ = 1;
  int canvasWidth_ = 0;
  int canvasHeight_ = 0;
  int frameCount_ = 0;  // the header's, from Finish
  bool stopped_ = false;  // a frame ran out of memory, or the spool failed: take no more
  std::deque<std::unique_ptr<PendingFrame>> framesInFlight_;
};

}  // namespace movitra
