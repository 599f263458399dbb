// Turns each decoded GIF image into the tags of its movie frames.
#include <algorithm>

#include "gif/GifConverter.h"
#include "swf/BitsLossless.h"
#include "swf/ControlTags.h"
#include "swf/ShapeTag.h"

namespace {
constexpr int kFullTable = 256;
}

bool CGifConverter::ConvertImage() {
  const int n = nextCharacterId;
  int colorCount = colorBits == 0 ? 1 : 1 << colorBits;

  // A transparent index the colour table cannot hold is ignored, as if the
  // GIF had not declared it.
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

  // An empty frame still takes its time on the stage, but shows nothing.
  const bool drawn = frame.width > 0 && frame.height > 0;
  if (drawn) {
    canvasWidth = std::max(canvasWidth, frame.x + frame.width);
    canvasHeight = std::max(canvasHeight, frame.y + frame.height);
    BuildShapeSpec(frame, shape);
    WriteBitsLossless(frame, compressionLevel);
    WriteDefineShape(frame, shape);
    if (tagVersion == 3) {
      WritePlaceObject2(n);
    } else {
      WritePlaceObject(n);
    }
  }
  const int frames = std::max(1, delay / 10);
  for (int k = 0; k < frames; ++k) {
    WriteShowFrame();
    ++frameCount;
  }
  if (drawn && (disposal == 2 || disposal == 3)) WriteRemoveObject(n);

  frame.Release();
  shape.Release();
  delay = disposal = transparentCount = 0;
  nextCharacterId += 2;
  return true;
}
