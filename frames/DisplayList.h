// The movie's display list as it is spooled: every placement (PlaceObject,
// or PlaceObject2 with /3), ShowFrame and removal goes through here. With
// /L they are kept, so that a GIF that plays C times plays C times as a
// movie and stops on its last frame, as browsers show it: the body's
// display tags again for every further cycle, and a Stop action right
// before the last ShowFrame. That ShowFrame and what follows it are held
// back until the end of the body, since the action goes in front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace movitra {

class BodySpool;

class DisplayList {
 public:
  // keep: /L. Without it every tag is spooled at once, and nothing kept.
  DisplayList(BodySpool& spool, bool placeObject2, bool keep);

  void Place(int depth);
  void ShowFrame();
  void Remove(int depth);
  // Before a definition tag: what was held back goes to the spool.
  void BeforeDefinition();
  // The GIF's loop count (0: endless; the first one counts).
  void SetLoopCount(int count);
  // That count, with or without /L; -1 without a looping extension.
  int LoopCount() const { return loopCount_; }
  // Spools what was held back and, when the movie is to stop, its further
  // cycles and the Stop action. Returns the frame count for the header.
  int Finish();

 private:
  enum Kind : uint32_t { kPlace, kShowFrame, kRemove };
  void Spool(Kind kind, int depth);
  void Record(Kind kind, int depth);
  void Release();
  // How often the movie plays, or 0 to leave it looping as it is.
  int Cycles() const;

  BodySpool& spool_;
  const bool placeObject2_;
  const bool keep_;
  int loopCount_ = -1;  // -1: no looping extension (one play)
  int frames_ = 0;      // ShowFrames of the body
  // The body's display tags in order, kind << 16 | depth (depths are 16-bit),
  // while the body may still be unrolled (at most 65535 frames).
  std::vector<uint32_t> tags_;
  size_t heldFrom_ = 0;  // tags_ from here on are not spooled yet
  bool finished_ = false;
};

}  // namespace movitra
