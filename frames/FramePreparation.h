// How a decoded image becomes its frame bitmap: the rules that the switches
// and the file so far decide for it, and the preparation that follows them.
#pragma once

#include <cstdint>

#include "base/Switches.h"
#include "base/FrameImage.h"
#include "base/GifImage.h"

namespace movitra {

struct FrameRules {
  // Entries of the bitmap's palette: the image's table, grown to hold the
  // highest index the image uses, and one more for a border ring's own index.
  int colorCount = 0;
  // Transparent indices, every one below colorCount; the first also colours
  // the border ring.
  uint8_t transparent[limits::kMaxTransparentIndices] = {};
  int transparentCount = 0;
  bool trim = false;
  int trimIndex = -1;  // a line of only this index is blank; -1: of only its own first index
  bool border = false;
};

// The rules for image. borderOn is the file's /B, which a full table turns
// off for this image and every later one of the file (no index is left for
// the ring).
FrameRules DecideFrameRules(const GifImage& image, const Switches& switches, int backgroundIndex,
                            bool& borderOn);

// Fills frame from the image's rectangle of the screen (clipped to it); a
// frame of whole screen rows keeps pointing into the screen.
void PrepareFrameImage(const GifImage& image, const FrameRules& rules, FrameImage& frame);

// Edge finders over columns 0..width-1 and rows 0..height-1 of a screen of
// rows RowStride(screenWidth) apart (width and height at least 1). A line is
// blank when all its pixels equal trimIndex, or, with trimIndex -1, its own
// first pixel.
int FindLeftEdge(const uint8_t* pixels, int screenWidth, int width, int height, int trimIndex);
int FindRightEdge(const uint8_t* pixels, int screenWidth, int width, int height, int trimIndex);
int FindTopEdge(const uint8_t* pixels, int screenWidth, int width, int height, int trimIndex);
int FindBottomEdge(const uint8_t* pixels, int screenWidth, int width, int height, int trimIndex);

}  // namespace movitra
