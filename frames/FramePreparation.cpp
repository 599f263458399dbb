#include "frames/FramePreparation.h"

#include <algorithm>
#include <cstring>

namespace movitra {

namespace {

constexpr int kFullTable = 256;

// The highest colour index in a rectangle of screen rows.
int HighestIndex(const uint8_t* pixels, size_t stride, int left, int top, int width, int height) {
  uint8_t highest = 0;
  for (int row = top; row < top + height; ++row) {
    const uint8_t* p = pixels + static_cast<size_t>(row) * stride + left;
    for (int x = 0; x < width; ++x) highest = std::max(highest, p[x]);
  }
  return highest;
}

uint8_t* Allocate(size_t size) { return new uint8_t[size > 0 ? size : 1]; }

// The rectangle's rows from source into out, each padded with zeros to
// outStride, inside a ring of fill inset pixels wide (0 or 1).
void CopyRows(const uint8_t* source, size_t sourceStride, int width, int height, int inset, uint8_t fill, uint8_t* out,
              size_t outStride) {
  const int outerWidth = width + 2 * inset;
  const int outerHeight = height + 2 * inset;
  for (int row = 0; row < outerHeight; ++row) {
    uint8_t* line = out + static_cast<size_t>(row) * outStride;
    const int sourceRow = row - inset;
    if (sourceRow < 0 || sourceRow >= height) {
      std::memset(line, fill, static_cast<size_t>(outerWidth));
    } else {
      if (inset != 0) line[0] = line[outerWidth - 1] = fill;
      if (width > 0) {
        std::memcpy(line + inset, source + static_cast<size_t>(sourceRow) * sourceStride, static_cast<size_t>(width));
      }
    }
    std::memset(line + outerWidth, 0, outStride - static_cast<size_t>(outerWidth));
  }
}

// The palette: the table's first colorCount entries, RGBA with the
// transparent ones cleared when there are any.
void FillPalette(const uint8_t* colorTable, const FrameRules& rules, FrameImage& frame) {
  frame.colorCount = rules.colorCount;
  frame.bytesPerColor = rules.transparentCount > 0 ? 4 : 3;
  frame.palette.reset(Allocate(frame.PaletteSize()));
  uint8_t* palette = frame.palette.get();
  if (frame.bytesPerColor == 3) {
    std::memcpy(palette, colorTable, frame.PaletteSize());
    return;
  }
  for (int i = 0; i < rules.colorCount; ++i) {
    std::memcpy(palette + 4 * i, colorTable + 3 * i, 3);
    palette[4 * i + 3] = 255;
  }
  for (int i = 0; i < rules.transparentCount; ++i) std::memset(palette + 4 * rules.transparent[i], 0, 4);
}

struct Rectangle {
  int x, y, width, height;
};

// The image clipped to the screen (its position stays, so an image wholly
// outside the screen is empty where it was declared); with trimming, a
// screen-sized image without its blank margins.
Rectangle FrameRectangle(const GifImage& image, const FrameRules& rules) {
  Rectangle r{image.left, image.top, ClippedExtent(image.left, image.width, image.screenWidth),
              ClippedExtent(image.top, image.height, image.screenHeight)};
  const int w = image.screenWidth, h = image.screenHeight;
  if (!rules.trim || image.width != w || image.height != h || w <= 0 || h <= 0) return r;
  const int left = FindLeftEdge(image.screen, w, w, h, rules.trimIndex);
  const int top = FindTopEdge(image.screen, w, w, h, rules.trimIndex);
  // Nothing but blank lines in one direction: keep the untrimmed rectangle.
  if (left >= w || top >= h) return r;
  return {left, top, FindRightEdge(image.screen, w, w, h, rules.trimIndex) - left + 1,
          FindBottomEdge(image.screen, w, w, h, rules.trimIndex) - top + 1};
}

}  // namespace

FrameRules DecideFrameRules(const GifImage& image, const Switches& switches, int backgroundIndex,
                            bool& borderOn) {
  FrameRules rules;
  // Indices the colour table lacks still name colours of the bitmap: opaque
  // black ones behind the table (the table is zero there), so the bitmap's
  // table covers every index it holds. Some files paint with such an index
  // on purpose, declared transparent.
  rules.colorCount = image.ColorTableSize();
  if (rules.colorCount < kFullTable) {
    const int highest = HighestIndex(image.screen, image.stride, image.left, image.top,
                                     ClippedExtent(image.left, image.width, image.screenWidth),
                                     ClippedExtent(image.top, image.height, image.screenHeight));
    rules.colorCount = std::max(rules.colorCount, 1 + highest);
  }
  // A transparent index the bitmap's table cannot hold is ignored, as if
  // the GIF had not declared it.
  for (int i = 0; i < image.transparentCount; ++i) {
    if (image.transparent[i] < rules.colorCount) rules.transparent[rules.transparentCount++] = image.transparent[i];
  }
  // The border needs a transparent index: the first one past the table, when
  // there is one.
  if (rules.transparentCount == 0 && borderOn) {
    if (rules.colorCount < kFullTable) {
      rules.transparent[rules.transparentCount++] = static_cast<uint8_t>(rules.colorCount++);
    } else {
      borderOn = false;
    }
  }
  rules.border = borderOn;
  rules.trim = switches.trim;
  rules.trimIndex = switches.background ? backgroundIndex : -1;
  return rules;
}

void PrepareFrameImage(const GifImage& image, const FrameRules& rules, FrameImage& frame) {
  frame.Release();
  FillPalette(image.colorTable, rules, frame);
  const Rectangle r = FrameRectangle(image, rules);

  // Pixel rows, optionally inside a one-pixel ring of the first transparent index.
  const bool ring = rules.border && rules.transparentCount > 0 && r.width + 2 <= limits::kMaxBitmapSide &&
                    r.height + 2 <= limits::kMaxBitmapSide;
  const int inset = ring ? 1 : 0;
  frame.format = 3;
  frame.width = r.width + 2 * inset;
  frame.height = r.height + 2 * inset;
  frame.x = r.x - inset;
  frame.y = r.y - inset;
  const uint8_t* firstRow = image.screen + static_cast<size_t>(r.y) * image.stride;
  if (!ring && r.x == 0 && r.width == image.screenWidth && r.height > 0) {
    // Whole screen rows: their padding is zero, as the frame's must be.
    frame.pixelData = firstRow;
    return;
  }
  const size_t outStride = RowStride(frame.width);
  frame.pixelStorage.reset(Allocate(frame.RowsBytes()));
  frame.pixelData = frame.pixelStorage.get();
  CopyRows(firstRow + r.x, image.stride, r.width, r.height, inset, ring ? rules.transparent[0] : 0,
           frame.pixelStorage.get(), outStride);
}

}  // namespace movitra
