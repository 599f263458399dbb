#include "frames/DisplayList.h"

#include <algorithm>

#include "base/Limits.h"
#include "swf/ControlTags.h"
#include "swf/Spool.h"

namespace movitra {

DisplayList::DisplayList(BodySpool& spool, bool placeObject2, bool keep)
    : spool_(spool), placeObject2_(placeObject2), keep_(keep) {}

void DisplayList::Spool(Kind kind, int depth) {
  if (kind == kPlace) {
    if (placeObject2_) {
      WritePlaceObject2(spool_, depth);
    } else {
      WritePlaceObject(spool_, depth);
    }
  } else if (kind == kShowFrame) {
    WriteShowFrame(spool_);
  } else {
    WriteRemoveObject(spool_, depth);
  }
}

void DisplayList::Record(Kind kind, int depth) {
  if (!keep_) {
    Spool(kind, depth);
    return;
  }
  // Past the header's frame count the body cannot be unrolled anyway.
  if (frames_ > limits::kMaxFrameCount) {
    Release();
    Spool(kind, depth);
    tags_.clear();
    heldFrom_ = 0;
    return;
  }
  if (kind == kShowFrame) Release();  // the last ShowFrame so far, and what follows it, wait
  tags_.push_back(static_cast<uint32_t>(kind) << 16 | static_cast<uint32_t>(depth));
}

void DisplayList::Release() {
  for (; heldFrom_ < tags_.size(); ++heldFrom_) {
    Spool(static_cast<Kind>(tags_[heldFrom_] >> 16), static_cast<int>(tags_[heldFrom_] & 0xFFFF));
  }
}

void DisplayList::Place(int depth) { Record(kPlace, depth); }
void DisplayList::Remove(int depth) { Record(kRemove, depth); }

void DisplayList::ShowFrame() {
  Record(kShowFrame, 0);
  ++frames_;
}

void DisplayList::BeforeDefinition() {
  if (keep_) Release();
}

void DisplayList::SetLoopCount(int count) {
  if (loopCount_ < 0) loopCount_ = count;
}

int DisplayList::Cycles() const {
  if (!keep_ || loopCount_ == 0 || frames_ == 0) return 0;
  const int cycles = loopCount_ < 0 ? 1 : loopCount_ + 1;
  // Too many frames to unroll: the movie loops forever, as without /L.
  return static_cast<uint64_t>(cycles) * static_cast<uint64_t>(frames_) > limits::kMaxFrameCount ? 0 : cycles;
}

int DisplayList::Finish() {
  const int cycles = Cycles();
  const int frameCount = cycles == 0 ? frames_ : cycles * frames_;
  if (finished_ || !keep_) return frameCount;
  finished_ = true;
  if (cycles == 0) {
    Release();
    return frameCount;
  }
  // Each further cycle starts from an empty display list: what is still
  // placed after the body is removed, in ascending depth.
  // Listed once: scanning every depth before each cycle would cost 65536
  // tests a cycle, seconds for a one-pixel GIF that loops 65534 times.
  std::vector<bool> placed(size_t{1} << 16);
  size_t lastShowFrame = 0;
  for (size_t i = 0; i < tags_.size(); ++i) {
    const uint32_t kind = tags_[i] >> 16, depth = tags_[i] & 0xFFFF;
    if (kind == kPlace || kind == kRemove) placed[depth] = kind == kPlace;
    if (kind == kShowFrame) lastShowFrame = i;
  }
  std::vector<int> stillPlaced;
  for (size_t i = 0; i < tags_.size(); ++i) {
    const uint32_t depth = tags_[i] & 0xFFFF;
    if ((tags_[i] >> 16) == kPlace && placed[depth]) {
      stillPlaced.push_back(static_cast<int>(depth));
      placed[depth] = false;  // once, however often it was placed
    }
  }
  std::sort(stillPlaced.begin(), stillPlaced.end());
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    if (cycle > 1) {
      for (const int depth : stillPlaced) WriteRemoveObject(spool_, depth);
    }
    const size_t from = cycle == 1 ? heldFrom_ : 0;
    for (size_t i = from; i < tags_.size(); ++i) {
      if (cycle == cycles && i == lastShowFrame) WriteDoActionStop(spool_);
      Spool(static_cast<Kind>(tags_[i] >> 16), static_cast<int>(tags_[i] & 0xFFFF));
    }
  }
  heldFrom_ = tags_.size();
  return frameCount;
}

}  // namespace movitra
