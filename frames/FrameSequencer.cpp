/*
 * Matches each compressed bitmap with the tag data set aside for it. TakeImage queues that data in
 * waiting_ and submits the frame to the lane, whose callback, WriteFrameTags, takes the front
 * entry as frames return in the same order. PlanTiming and TakeScreen belong before the first
 * image, because the timing and the background index are used as each image is taken. Finish
 * drains the lane, and only then does Summary hold the final canvas and frame count.
 */
#include "frames/FrameSequencer.h"

#include <algorithm>
#include <utility>

#include "base/FrameImage.h"
#include "frames/FramePreparation.h"
#include "swf/SwfWriter.h"

namespace movitra {

FrameSequencer::FrameSequencer(const Switches& switches, int compressionLevel, BodySpool& spool,
                               BitmapWorkers& workers, InputProblems& problems, std::atomic<uint64_t>* imagesCounter)
    : switches_(switches),
      spool_(spool),
      problems_(problems),
      imagesCounter_(imagesCounter),
      display_(spool, switches.placeObject2, switches.loop),
      borderOn_(switches.border),
      lane_(workers, compressionLevel, switches.smallest,
            [this](const FrameImage& frame, BitmapOutcome outcome, const CompressedBitmap& bitmap) {
              return WriteFrameTags(frame, outcome, bitmap);
            }) {}

void FrameSequencer::PlanTiming(const std::vector<int>& delays) { timing_.Plan(delays); }

void FrameSequencer::TakeScreen(const GifScreen& screen) {
  backgroundIndex_ = screen.backgroundIndex;
  lane_.AdmitScreen(screen.width, screen.height);
  if (switches_.background && screen.globalTable != nullptr) {
    // An index past the table selects one of the zero entries behind it.
    const uint8_t* entry = screen.globalTable + 3 * screen.backgroundIndex;
    // Packs the entry as 0xRRGGBB: bytes 255, 128, 0 become 0xFF8000.
    WriteSetBackgroundColor(spool_, (entry[0] << 16) | (entry[1] << 8) | entry[2]);
  }
}

bool FrameSequencer::TakeImage(const GifImage& image) {
  const FrameRules rules = DecideFrameRules(image, switches_, backgroundIndex_, borderOn_);
  FrameImage frame;
  PrepareFrameImage(image, rules, frame);
  frame.characterId = nextCharacterId_;
  // Queued before Submit, so the entry is there however soon the lane hands the frame back.
  FrameTags& tags = waiting_.emplace_back();
  // Ids advance by two per image, drawn or not, so ids 1, 3, 5 give images 1, 2, 3.
  tags.image = (nextCharacterId_ + 1) / 2;
  // Called once per image, in order, since the timing adds up what it has given out.
  tags.showFrames = timing_.FramesFor(image.delay);
  tags.removeAfter = image.disposal == 2 || image.disposal == 3;
  // Has to happen before the frame is moved into the lane.
  if (frame.width > 0 && frame.height > 0) BuildShapeSpec(frame, tags.shape);
  nextCharacterId_ += 2;
  if (imagesCounter_ != nullptr) ++*imagesCounter_;
  lane_.Submit(std::move(frame));
  // The stop may stem from an earlier image whose frame has only now come back.
  return !stopped_;
}

bool FrameSequencer::WriteFrameTags(const FrameImage& frame, BitmapOutcome outcome, const CompressedBitmap& bitmap) {
  // Taken off the queue whatever the outcome, or the next frame would get this one's tags.
  const FrameTags tags = std::move(waiting_.front());
  waiting_.pop_front();
  if (outcome == BitmapOutcome::kOutOfMemory) {
    // Ends the file like a screen buffer that cannot be had.
    stopped_ = true;
    problems_.Note(InputProblem{ProblemKind::kOutOfMemory, tags.image, 0, 0, 0}, tags.image);
    return false;
  }
  if (outcome == BitmapOutcome::kNotCompressed) {
    problems_.Note(InputProblem{ProblemKind::kNotCompressed, tags.image, 0, 0, 0}, tags.image);
  }
  // A frame with nothing to show, or whose bitmap could not be compressed,
  // still takes its time on the stage.
  const bool drawn = frame.width > 0 && frame.height > 0 && outcome == BitmapOutcome::kCompressed;
  if (drawn) {
    canvasWidth_ = std::max(canvasWidth_, frame.x + frame.width);
    canvasHeight_ = std::max(canvasHeight_, frame.y + frame.height);
    display_.BeforeDefinition();
    WriteBitsLossless(spool_, frame, bitmap);
    WriteDefineShape(spool_, frame, tags.shape);
    display_.Place(frame.characterId);
  }
  for (int k = 0; k < tags.showFrames && !spool_.Failed(); ++k) {
    display_.ShowFrame();
  }
  // Comes after the ShowFrames, so the image stays visible for its whole delay.
  if (drawn && tags.removeAfter) display_.Remove(frame.characterId);
  // A movie that cannot be written whole is not worth converting further.
  if (spool_.Failed()) stopped_ = true;
  return !stopped_;
}

void FrameSequencer::TakeLoopCount(int count) { display_.SetLoopCount(count); }

void FrameSequencer::Finish() {
  lane_.Finish();
  frameCount_ = display_.Finish();
}

MovieSummary FrameSequencer::Summary() const {
  // After three images the next id is 7, and (7 - 1) / 2 gives 3.
  return MovieSummary{canvasWidth_, canvasHeight_, frameCount_, timing_.Rate(), (nextCharacterId_ - 1) / 2,
                      display_.LoopCount()};
}

}  // namespace movitra
