// Rows of colour indices, as every buffer of them is laid out (screen,
// frame, bitmap tag data), and the one checked multiplication that sizes
// such buffers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

namespace movitra {

// Zero bytes that bring a row of w bytes up to a multiple of 4; every buffer
// of colour-index rows pads its rows so.
inline int RowPad(int w) { return (4 - w % 4) % 4; }
// The length of such a row: w bytes and their padding.
inline size_t RowStride(int w) { return static_cast<size_t>(w) + static_cast<size_t>(RowPad(w)); }

// How much of length, from start on, lies below limit: an image's width or
// height clipped to the screen.
inline int ClippedExtent(int start, int length, int limit) { return std::max(0, std::min(start + length, limit) - start); }

// a * b for a buffer size; a size that does not fit size_t is memory that
// cannot be had, and fails as an allocation does.
inline size_t CheckedSize(size_t a, size_t b) {
  size_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) throw std::bad_alloc();
  return product;
}

// The bytes of count rows of RowStride(width).
inline size_t RowsSize(int width, int count) {
  return CheckedSize(RowStride(width), static_cast<size_t>(std::max(count, 0)));
}

}  // namespace movitra
