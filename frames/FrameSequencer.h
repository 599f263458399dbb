// Turns each image the reader hands on into the tags of its movie frames: a
// bitmap, its shape, the placement, the ShowFrames of its delay and, after
// disposal 2 or 3, its removal. The bitmaps go through the compression
// lane, which hands each frame back in image order for its tags.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "base/Switches.h"
#include "base/GifImage.h"
#include "base/InputProblem.h"
#include "frames/CompressionLane.h"
#include "frames/DisplayList.h"
#include "frames/FrameTiming.h"
#include "swf/ShapeTag.h"

namespace movitra {

class BitmapWorkers;
class BodySpool;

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
  // The movie body goes to spool; bitmaps are compressed at zlib's
  // compressionLevel (with /Z as small as they can be), maybe by workers.
  // Problems with images (a bitmap that cannot be compressed, memory that
  // runs out) are noted in problems; imagesCounter, when given, counts
  // the images taken.
  FrameSequencer(const Switches& switches, int compressionLevel, BodySpool& spool, BitmapWorkers& workers,
                 InputProblems& problems, std::atomic<uint64_t>* imagesCounter);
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
  // What a frame's tags need besides its bitmap, while the bitmap is in the
  // lane.
  struct FrameTags {
    int image = 0;  // from 1
    int showFrames = 1;
    bool removeAfter = false;  // disposal 2 or 3
    ShapeSpec shape;
  };
  // Whether the movie goes on.
  bool WriteFrameTags(const FrameImage& frame, BitmapOutcome outcome, const CompressedBitmap& bitmap);

  const Switches switches_;
  BodySpool& spool_;
  InputProblems& problems_;
  std::atomic<uint64_t>* const imagesCounter_;

  FrameTiming timing_;
  DisplayList display_;
  int backgroundIndex_ = 0;
  bool borderOn_;  // /B, until a full colour table leaves no index for the ring
  int nextCharacterId_ = 1;
  int canvasWidth_ = 0;
  int canvasHeight_ = 0;
  int frameCount_ = 0;    // the header's, from Finish
  bool stopped_ = false;  // a frame ran out of memory, or the spool failed: take no more
  std::deque<FrameTags> waiting_;  // the frames in the lane, in order
  CompressionLane lane_;           // last: it waits for its frames before the rest goes
};

}  // namespace movitra
