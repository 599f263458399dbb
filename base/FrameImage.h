// One prepared frame bitmap: what the frame rules cut out of a decoded
// screen, and what the bitmap and shape tags are written from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/Rows.h"

namespace movitra {

struct FrameImage {
  // height rows of RowStride(width) bytes: pixelStorage, or the rows of the
  // screen buffer itself when the frame spans them whole (they are laid out
  // alike, so no copy is needed)
  const uint8_t* pixelData = nullptr;
  std::unique_ptr<uint8_t[]> pixelStorage;
  std::unique_ptr<uint8_t[]> palette;  // colorCount entries of bytesPerColor bytes (R, G, B[, A])
  int characterId = 0;
  int format = 3;  // 8-bit colour-mapped
  int width = 0;
  int height = 0;
  int x = 0;  // may be -1 with the border
  int y = 0;
  int colorCount = 0;
  int bytesPerColor = 3;

  void Release();
  // Copies rows that point into the screen buffer into pixelStorage, so the
  // frame outlives the screen's next image.
  void OwnPixels();
  size_t PaletteSize() const { return static_cast<size_t>(colorCount) * static_cast<size_t>(bytesPerColor); }
  size_t RowsBytes() const { return RowsSize(width, height); }
  // Palette and rows: what the bitmap tag compresses.
  size_t PayloadSize() const { return PaletteSize() + RowsBytes(); }
};

}  // namespace movitra
