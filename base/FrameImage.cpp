/*
 * Lets a frame drop its pixels, or take its own copy of borrowed ones.
 */
#include "base/FrameImage.h"

#include <cstring>

namespace movitra {

void FrameImage::Release() {
  pixelData = nullptr;
  pixelStorage.reset();
  palette.reset();
}

void FrameImage::OwnPixels() {
  if (pixelStorage || pixelData == nullptr) return;
  const size_t size = RowsBytes();
  pixelStorage.reset(new uint8_t[size > 0 ? size : 1]);
  std::memcpy(pixelStorage.get(), pixelData, size);
  // Repointed last, since the copy above still reads the old rows.
  pixelData = pixelStorage.get();
}

}  // namespace movitra
