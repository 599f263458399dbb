// Turns each decoded GIF image into the tags of its movie frames.
#include <algorithm>

#include "gif/GifConverter.h"
#include "swf/BitsLossless.h"
#include "swf/ControlTags.h"
#include "swf/ShapeTag.h"
#include "swf/Spool.h"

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

}  // namespace

bool CGifConverter::ConvertImage() {
  const int n = nextCharacterId;
  const int tableSize = colorBits == 0 ? 1 : 1 << colorBits;

  // Indices the colour table lacks still name colours of the bitmap: opaque
  // black ones behind the table (its buffer is zero there), so the bitmap's
  // table covers every index it holds. Some files paint with such an index
  // on purpose, declared transparent.
  int colorCount = tableSize;
  if (tableSize < kFullTable) {
    const int width = std::max(0, std::min(imageLeft + imageWidth, screenWidth) - imageLeft);
    const int height = std::max(0, std::min(imageTop + imageHeight, screenHeight) - imageTop);
    colorCount = std::max(colorCount, 1 + HighestIndex(pixels, ScreenStride(), imageLeft, imageTop, width, height));
  }

  // A transparent index the bitmap's table cannot hold is ignored, as if
  // the GIF had not declared it.
  int kept = 0;
  for (int i = 0; i < transparentCount; ++i) {
    if (transparentIndices[i] < colorCount) transparentIndices[kept++] = transparentIndices[i];
  }
  transparentCount = kept;

  // The border needs a transparent index: the first one past the table, when
  // there is one. A full table leaves none, for the rest of the file.
  if (transparentCount == 0 && borderCorrection) {
    if (colorCount < kFullTable) {
      transparentIndices[0] = static_cast<uint8_t>(colorCount);
      transparentCount = 1;
      ++colorCount;
    } else {
      borderCorrection = false;
    }
  }

  const int trimIndex = useGifBackground ? backgroundIndex : -1;
  const bool prepared = PrepareFrameImage(trimIndex, optimizeCanvas ? 1 : 0, borderCorrection ? 1 : 0, pixels,
                                          colorTable, colorCount, transparentIndices, transparentCount, screenWidth,
                                          screenHeight, frame, imageLeft, imageTop, imageWidth, imageHeight, n);
  if (!prepared) return false;

  // An empty frame, or one whose bitmap could not be compressed, still takes
  // its time on the stage but shows nothing.
  bool drawn = frame.width > 0 && frame.height > 0;
  if (drawn) {
    BuildShapeSpec(frame, shape);
    drawn = WriteBitsLossless(frame, compressionLevel);
  }
  if (drawn) {
    canvasWidth = std::max(canvasWidth, frame.x + frame.width);
    canvasHeight = std::max(canvasHeight, frame.y + frame.height);
    WriteDefineShape(frame, shape);
    if (tagVersion == 3) {
      WritePlaceObject2(n);
    } else {
      WritePlaceObject(n);
    }
  }
  const int frames = std::max(1, delay / 10);
  for (int k = 0; k < frames && !SpoolFailed(); ++k) {
    WriteShowFrame();
    ++frameCount;
  }
  if (drawn && (disposal == 2 || disposal == 3)) WriteRemoveObject(n);

  frame.Release();
  shape.Release();
  delay = disposal = transparentCount = 0;
  nextCharacterId += 2;
  // A movie that cannot be written whole is not worth converting further.
  return !SpoolFailed();
}
