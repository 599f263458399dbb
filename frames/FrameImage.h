// One prepared frame bitmap, cut out of the decoded screen, and its preparation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

// Zero bytes that bring a row of w bytes up to a multiple of 4; every buffer
// of colour-index rows (screen, frame, bitmap tag data) pads its rows so.
inline int RowPad(int w) { return (4 - w % 4) % 4; }
// The length of such a row: w bytes and their padding.
inline size_t RowStride(int w) { return static_cast<size_t>(w) + static_cast<size_t>(RowPad(w)); }

// How much of length, from start on, lies below limit: an image's width or
// height clipped to the screen.
inline int ClippedExtent(int start, int length, int limit) { return std::max(0, std::min(start + length, limit) - start); }

struct FrameImage {
  // height rows of width + RowPad(width) bytes: pixelStorage, or the rows of
  // the screen buffer itself when the frame spans them whole (they are laid
  // out alike, so no copy is needed)
  const uint8_t* pixelData = nullptr;
  std::unique_ptr<uint8_t[]> pixelStorage;
  std::unique_ptr<uint8_t[]> palette;    // colorCount entries of bytesPerColor bytes (R, G, B[, A])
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
  // frame outlives the screen's next image. Throws std::bad_alloc.
  void OwnPixels();
  // Palette and rows: what the bitmap tag compresses.
  size_t PayloadSize() const {
    return static_cast<size_t>(colorCount) * static_cast<size_t>(bytesPerColor) + RowStride(width) * static_cast<size_t>(height);
  }
};

// Fills frame from the image's rectangle of the screen buffer (clipped to the
// screen), whose rows are padded with zeros; a frame of whole screen rows
// keeps pointing into it. Returns false only when a buffer could not be allocated; the frame
// then holds no buffers.
bool PrepareFrameImage(int trimIndex, int optimizeCanvas, int borderCorrection, const uint8_t* pixels,
                       const uint8_t* colorTable, int colorCount, const uint8_t* transparentIndices,
                       int transparentCount, int screenWidth, int screenHeight, FrameImage& frame, int imageLeft,
                       int imageTop, int imageWidth, int imageHeight, int characterId);

// Edge finders over columns 0..width-1 and rows 0..height-1 of the screen
// buffer (width and height at least 1). A line is blank when all its pixels
// equal trimIndex, or, with trimIndex -1, its own first pixel.
int FindLeftEdge(const uint8_t* pixels, int screenWidth, int width, int height, int trimIndex);
int FindRightEdge(const uint8_t* pixels, int screenWidth, int width, int height, int trimIndex);
int FindTopEdge(const uint8_t* pixels, int screenWidth, int width, int height, int trimIndex);
int FindBottomEdge(const uint8_t* pixels, int screenWidth, int width, int height, int trimIndex);
