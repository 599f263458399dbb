#include "frames/FrameImage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "swf/Limits.h"

namespace {

uint8_t* Allocate(size_t size) { return new (std::nothrow) uint8_t[size > 0 ? size : 1]; }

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
      if (inset) line[0] = line[outerWidth - 1] = fill;
      if (width > 0)
        std::memcpy(line + inset, source + static_cast<size_t>(sourceRow) * sourceStride, static_cast<size_t>(width));
    }
    std::memset(line + outerWidth, 0, outStride - static_cast<size_t>(outerWidth));
  }
}

}  // namespace

void FrameImage::Release() {
  pixelData = nullptr;
  pixelStorage.reset();
  palette.reset();
}

void FrameImage::OwnPixels() {
  if (pixelStorage || pixelData == nullptr) return;
  const size_t size = RowStride(width) * static_cast<size_t>(height);
  pixelStorage.reset(new uint8_t[size > 0 ? size : 1]);
  std::memcpy(pixelStorage.get(), pixelData, size);
  pixelData = pixelStorage.get();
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
  int width = ClippedExtent(imageLeft, imageWidth, screenWidth);
  int height = ClippedExtent(imageTop, imageHeight, screenHeight);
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
  const bool ring =
      borderCorrection == 1 && firstTransparent >= 0 && width + 2 <= limits::kMaxBitmapSide && height + 2 <= limits::kMaxBitmapSide;
  const int inset = ring ? 1 : 0;
  const int outerWidth = width + 2 * inset;
  const int outerHeight = height + 2 * inset;
  const size_t outerStride = RowStride(outerWidth);
  const size_t sourceStride = RowStride(screenWidth);
  if (!ring && x == 0 && width == screenWidth && height > 0) {
    // Whole screen rows: their padding is zero, as the frame's must be.
    frame.pixelData = pixels + static_cast<size_t>(y) * sourceStride;
  } else {
    frame.pixelStorage.reset(Allocate(outerStride * outerHeight));
    if (!frame.pixelStorage) {
      frame.Release();
      return false;
    }
    frame.pixelData = frame.pixelStorage.get();
    CopyRows(pixels + static_cast<size_t>(y) * sourceStride + x, sourceStride, width, height, inset,
             static_cast<uint8_t>(ring ? firstTransparent : 0), frame.pixelStorage.get(), outerStride);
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
