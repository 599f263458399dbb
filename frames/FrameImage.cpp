#include "frames/FrameImage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Bitmap width and height fields are 16-bit.
constexpr int kMaxBitmapSide = 65535;

uint8_t* Allocate(size_t size) { return new (std::nothrow) uint8_t[size > 0 ? size : 1]; }

}  // namespace

void FrameImage::Release() {
  pixelData.reset();
  palette.reset();
}

bool PrepareFrameImage(int trimIndex, int optimizeCanvas, int borderCorrection, const uint8_t* pixels,
                       const uint8_t* colorTable, int colorCount, const uint8_t* transparentIndices,
                       int transparentCount, int screenWidth, int screenHeight, FrameImage& frame, int imageLeft,
                       int imageTop, int imageWidth, int imageHeight, int characterId) {
  frame.Release();

  // Palette. A transparent index the table cannot hold is ignored: the palette
  // has exactly colorCount entries.
  int firstTransparent = -1;
  for (int i = 0; i < transparentCount; ++i) {
    if (transparentIndices[i] < colorCount) {
      firstTransparent = transparentIndices[i];
      break;
    }
  }
  const int bytesPerColor = firstTransparent >= 0 ? 4 : 3;
  frame.palette.reset(Allocate(static_cast<size_t>(colorCount) * bytesPerColor));
  if (!frame.palette) return false;
  uint8_t* palette = frame.palette.get();
  if (bytesPerColor == 3) {
    std::memcpy(palette, colorTable, static_cast<size_t>(colorCount) * 3);
  } else {
    for (int i = 0; i < colorCount; ++i) {
      std::memcpy(palette + 4 * i, colorTable + 3 * i, 3);
      palette[4 * i + 3] = 255;
    }
    for (int i = 0; i < transparentCount; ++i) {
      if (transparentIndices[i] < colorCount) std::memset(palette + 4 * transparentIndices[i], 0, 4);
    }
  }

  // Rectangle: the image clipped to the screen (its position stays, so an
  // image wholly outside the screen is empty where it was declared).
  int x = imageLeft, y = imageTop;
  int width = std::max(0, std::min(imageLeft + imageWidth, screenWidth) - imageLeft);
  int height = std::max(0, std::min(imageTop + imageHeight, screenHeight) - imageTop);
  if (optimizeCanvas == 1 && imageWidth == screenWidth && imageHeight == screenHeight && screenWidth > 0 &&
      screenHeight > 0) {
    const int left = FindLeftEdge(pixels, screenWidth, imageWidth, imageHeight, trimIndex);
    const int top = FindTopEdge(pixels, screenWidth, imageWidth, imageHeight, trimIndex);
    // Nothing but blank lines in one direction: keep the untrimmed rectangle.
    if (left < imageWidth && top < imageHeight) {
      x = left;
      y = top;
      width = FindRightEdge(pixels, screenWidth, imageWidth, imageHeight, trimIndex) - left + 1;
      height = FindBottomEdge(pixels, screenWidth, imageWidth, imageHeight, trimIndex) - top + 1;
    }
  }

  // Pixel rows, optionally inside a one-pixel ring of the first transparent index.
  const bool ring = borderCorrection == 1 && firstTransparent >= 0 && width + 2 <= kMaxBitmapSide &&
                    height + 2 <= kMaxBitmapSide;
  const int inset = ring ? 1 : 0;
  const int outerWidth = width + 2 * inset;
  const int outerHeight = height + 2 * inset;
  const size_t outerStride = static_cast<size_t>(outerWidth) + RowPad(outerWidth);
  const size_t sourceStride = static_cast<size_t>(screenWidth) + RowPad(screenWidth);
  frame.pixelData.reset(Allocate(outerStride * outerHeight));
  if (!frame.pixelData) {
    frame.Release();
    return false;
  }
  uint8_t* out = frame.pixelData.get();
  const uint8_t fill = static_cast<uint8_t>(ring ? firstTransparent : 0);
  for (int row = 0; row < outerHeight; ++row) {
    uint8_t* line = out + row * outerStride;
    const int sourceRow = row - inset;
    if (sourceRow < 0 || sourceRow >= height) {
      std::memset(line, fill, static_cast<size_t>(outerWidth));
    } else {
      if (ring) line[0] = fill;
      if (width > 0) std::memcpy(line + inset, pixels + (y + sourceRow) * sourceStride + x, static_cast<size_t>(width));
      if (ring) line[outerWidth - 1] = fill;
    }
    std::memset(line + outerWidth, 0, outerStride - outerWidth);
  }

  frame.characterId = characterId;
  frame.format = 3;
  frame.width = outerWidth;
  frame.height = outerHeight;
  frame.x = x - inset;
  frame.y = y - inset;
  frame.colorCount = colorCount;
  frame.bytesPerColor = bytesPerColor;
  return true;
}
