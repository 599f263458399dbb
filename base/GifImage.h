// What the GIF reader hands on: the logical screen once, then every decoded
// image as a plain record. Whoever takes them (the frame sequencer, a test,
// a benchmark) knows nothing of GIF blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Limits.h"

namespace movitra {

struct GifScreen {
  int width = 0;
  int height = 0;
  int backgroundIndex = 0;
  // The global colour table, 256 entries of R, G, B (zero past its size), or
  // null when the file has none.
  const uint8_t* globalTable = nullptr;
};

struct GifImage {
  // The rectangle as declared; it may reach past the screen, which clips it.
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  // Its local table, else the global one: 256 entries of R, G, B, zero past
  // its size. colorBits 0: neither exists, and the table is one zero entry.
  const uint8_t* colorTable = nullptr;
  int colorBits = 0;
  // From the graphic control extensions before it.
  uint8_t transparent[limits::kMaxTransparentIndices] = {};
  int transparentCount = 0;
  int delay = 0;  // hundredths of a second
  int disposal = 0;
  // The screen with this image decoded into it (every pixel outside its
  // rectangle zero): screenHeight rows of stride bytes, the padding zero.
  const uint8_t* screen = nullptr;
  size_t stride = 0;
  int screenWidth = 0;
  int screenHeight = 0;

  int ColorTableSize() const { return colorBits == 0 ? 1 : 1 << colorBits; }
};

// Takes what the reader reads, in file order. The records and what they
// point to stay valid only during the call.
class ImageSink {
 public:
  virtual ~ImageSink() = default;
  // Once, after the header and the global colour table.
  virtual void TakeScreen(const GifScreen& screen) = 0;
  // Every image; false when nothing more can be taken, and the reader stops.
  virtual bool TakeImage(const GifImage& image) = 0;
  // The loop count of the first looping extension (NETSCAPE2.0 or
  // ANIMEXTS1.0), wherever it stands before reading stops: 0 for endless,
  // else the repetitions after the first play. At most once.
  virtual void TakeLoopCount(int count) { static_cast<void>(count); }
};

}  // namespace movitra
