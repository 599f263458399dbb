#include "frames/FrameSequencer.h"

#include <algorithm>

#include "base/FrameImage.h"
#include "base/Rows.h"
#include "frames/BitmapWorkers.h"
#include "frames/FramePreparation.h"
#include "swf/SwfWriter.h"

namespace movitra {

struct FrameSequencer::PendingFrame {
  int characterId = 0;
  int image = 0;  // from 1
  int showFrames = 1;
  bool removeAfter = false;  // disposal 2 or 3
  bool drawn = false;        // width and height above 0
  FrameImage frame;          // pixels and palette released once compressed
  ShapeSpec shape;
  enum Outcome { kCompressed, kZlibFailed, kOutOfMemory };
  Outcome outcome = kCompressed;
  CompressedBitmap bitmap;
  uint64_t reserved = 0;  // memory budget taken while in flight
  bool posted = false;    // a worker's task refers to it
  std::atomic<bool> done{false};

  // On any thread, as a task of its own: running out of memory fails this
  // frame alone. Sets done last.
  void Compress(int level, Deflater& deflater) {
    try {
      outcome = CompressBitmap(frame, level, deflater, bitmap) ? kCompressed : kZlibFailed;
    } catch (const std::bad_alloc&) {
      outcome = kOutOfMemory;
    }
    frame.Release();
    done.store(true, std::memory_order_release);
  }
  bool Done() const { return done.load(std::memory_order_acquire); }
};

FrameSequencer::FrameSequencer(const ConvertOptions& options, BodySpool& spool, BitmapWorkers& workers,
                               Deflater& deflater, InputProblems& problems, std::atomic<uint64_t>* imagesCounter)
    : options_(options),
      spool_(spool),
      workers_(workers),
      deflater_(deflater),
      problems_(problems),
      imagesCounter_(imagesCounter),
      display_(spool, options.placeObject2, options.loop),
      borderOn_(options.border) {}

FrameSequencer::~FrameSequencer() {
  // Nothing more is written (Finish did, unless the job gave up), but the
  // tasks that refer to frames in flight are waited for.
  stopped_ = true;
  WriteFinishedFrames(true);
  workers_.Release(admitted_);
}

void FrameSequencer::PlanTiming(const std::vector<int>& delays) { timing_.Plan(delays); }

void FrameSequencer::TakeScreen(const GifScreen& screen) {
  backgroundIndex_ = screen.backgroundIndex;
  // What the file may hold at once: its screen, a frame (with a border) and
  // its compressed bitmap, and the rest of the conversion.
  if (admitted_ == 0) {
    const bool allowed = uint64_t(screen.width) * uint64_t(screen.height) <= limits::kMaxScreenPixels;
    const uint64_t screenBytes = allowed ? RowsSize(screen.width, screen.height) : 0;
    const uint64_t frameBytes = allowed ? RowsSize(screen.width + 2, screen.height + 2) + 1024 : 0;
    admitted_ = screenBytes + 2 * frameBytes + tuning::kAdmissionReserve;
    workers_.AdmitFile(admitted_, deflater_);
  }
  if (options_.background && screen.globalTable != nullptr) {
    // An index past the table selects one of the zero entries behind it.
    const uint8_t* entry = screen.globalTable + 3 * screen.backgroundIndex;
    WriteSetBackgroundColor(spool_, (entry[0] << 16) | (entry[1] << 8) | entry[2]);
  }
}

bool FrameSequencer::TakeImage(const GifImage& image) {
  const FrameRules rules = DecideFrameRules(image, options_, backgroundIndex_, borderOn_);
  auto pending = std::make_unique<PendingFrame>();
  PrepareFrameImage(image, rules, pending->frame);
  pending->characterId = pending->frame.characterId = nextCharacterId_;
  pending->image = (nextCharacterId_ + 1) / 2;
  pending->showFrames = timing_.FramesFor(image.delay);
  pending->removeAfter = image.disposal == 2 || image.disposal == 3;
  pending->drawn = pending->frame.width > 0 && pending->frame.height > 0;
  if (pending->drawn) BuildShapeSpec(pending->frame, pending->shape);
  nextCharacterId_ += 2;
  if (imagesCounter_ != nullptr) ++*imagesCounter_;
  Submit(std::move(pending));
  return !stopped_;
}

void FrameSequencer::Submit(std::unique_ptr<PendingFrame> pending) {
  // Frames in flight are bounded, so that memory is: one per other thread
  // busy compressing, and one done and waiting for those before it.
  if (framesInFlight_.size() > static_cast<size_t>(workers_.Threads())) {
    PendingFrame& front = *framesInFlight_.front();
    workers_.HelpUntil([&front] { return front.Done(); }, deflater_);
    WriteFinishedFrames(false);
  }
  framesInFlight_.push_back(std::move(pending));
  PendingFrame& p = *framesInFlight_.back();
  if (!p.drawn) {
    p.done = true;
  } else {
    HandOver(p);
    if (!p.posted) p.Compress(options_.compressionLevel, deflater_);
  }
  WriteFinishedFrames(false);
}

void FrameSequencer::HandOver(PendingFrame& p) {
  // What the frame holds while in flight: its own copy of the pixels, and
  // at most about as much again of compressed data.
  const uint64_t payload = p.frame.PayloadSize();
  const uint64_t need = 2 * payload + 1024;
  if (workers_.Threads() <= 1 || payload < tuning::kSmallestHandedOver || !workers_.TryReserve(need)) return;
  p.reserved = need;
  p.frame.OwnPixels();  // the next image overwrites the screen
  const int level = options_.compressionLevel;
  workers_.Post([&p, level](Deflater& d) { p.Compress(level, d); });
  p.posted = true;
}

void FrameSequencer::WriteFinishedFrames(bool wait) {
  while (!framesInFlight_.empty()) {
    PendingFrame& front = *framesInFlight_.front();
    if (!front.posted && !front.Done()) {
      // Its hand-over ran out of memory before the task was posted.
      front.outcome = PendingFrame::kOutOfMemory;
      front.frame.Release();
      front.done = true;
    }
    if (wait) {
      workers_.HelpUntil([&front] { return front.Done(); }, deflater_);
    } else if (!front.Done()) {
      return;
    }
    // After a failure nothing more is written, but every frame handed over
    // is waited for: its task still refers to it.
    if (!stopped_) WriteFrameTags(front);
    workers_.Release(front.reserved);
    framesInFlight_.pop_front();
  }
}

void FrameSequencer::WriteFrameTags(PendingFrame& p) {
  if (p.outcome == PendingFrame::kOutOfMemory) {
    stopped_ = true;  // ends the file like a screen buffer that cannot be had
    problems_.Note(InputProblem{ProblemKind::kOutOfMemory, p.image, 0, 0, 0}, p.image);
    return;
  }
  if (p.outcome == PendingFrame::kZlibFailed) {
    problems_.Note(InputProblem{ProblemKind::kNotCompressed, p.image, 0, 0, 0}, p.image);
  }
  // A frame with nothing to show, or whose bitmap could not be compressed,
  // still takes its time on the stage.
  const bool drawn = p.drawn && p.outcome == PendingFrame::kCompressed;
  if (drawn) {
    canvasWidth_ = std::max(canvasWidth_, p.frame.x + p.frame.width);
    canvasHeight_ = std::max(canvasHeight_, p.frame.y + p.frame.height);
    display_.BeforeDefinition();
    WriteBitsLossless(spool_, p.frame, p.bitmap);
    WriteDefineShape(spool_, p.frame, p.shape);
    display_.Place(p.characterId);
  }
  p.bitmap = CompressedBitmap();
  for (int k = 0; k < p.showFrames && !spool_.Failed(); ++k) {
    display_.ShowFrame();
  }
  if (drawn && p.removeAfter) display_.Remove(p.characterId);
  // A movie that cannot be written whole is not worth converting further.
  if (spool_.Failed()) stopped_ = true;
}

void FrameSequencer::TakeLoopCount(int count) { display_.SetLoopCount(count); }

void FrameSequencer::Finish() {
  WriteFinishedFrames(true);
  frameCount_ = display_.Finish();
}

MovieSummary FrameSequencer::Summary() const {
  return MovieSummary{canvasWidth_, canvasHeight_, frameCount_, timing_.Rate(), (nextCharacterId_ - 1) / 2,
                      display_.LoopCount()};
}

}  // namespace movitra
