/*
 * Finds the outermost lines of a screen that are not blank by scanning inwards from each side and
 * stopping at the first line with a differing pixel. Callers run the left and top searches first,
 * since only their results reveal a screen with nothing to trim to.
 */
#include "frames/FramePreparation.h"

#include <cstddef>

namespace movitra {

namespace {

bool ColumnIsBlank(const uint8_t* pixels, size_t stride, int column, int height, int trimIndex) {
  const uint8_t* p = pixels + column;
  // With trimIndex -1 each column has its own reference, so neighbouring columns of different
  // solid colours are both blank.
  const int reference = trimIndex >= 0 ? trimIndex : p[0];
  for (int row = 0; row < height; ++row, p += stride) {
    if (*p != reference) return false;
  }
  return true;
}

bool RowIsBlank(const uint8_t* pixels, size_t stride, int row, int width, int trimIndex) {
  const uint8_t* p = pixels + static_cast<size_t>(row) * stride;
  const int reference = trimIndex >= 0 ? trimIndex : p[0];
  for (int column = 0; column < width; ++column) {
    if (p[column] != reference) return false;
  }
  return true;
}

}  // namespace

int FindLeftEdge(const uint8_t* pixels, int screenWidth, int width, int height, int trimIndex) {
  for (int column = 0; column < width; ++column) {
    if (!ColumnIsBlank(pixels, RowStride(screenWidth), column, height, trimIndex)) return column;
  }
  // One past the last column: no valid edge, so callers can tell that all columns are blank.
  return width;
}

int FindRightEdge(const uint8_t* pixels, int screenWidth, int width, int height, int trimIndex) {
  for (int column = width - 1; column >= 0; --column) {
    if (!ColumnIsBlank(pixels, RowStride(screenWidth), column, height, trimIndex)) return column;
  }
  // Also the answer when only column 0 has content, so it does not by itself mean blank.
  return 0;
}

int FindTopEdge(const uint8_t* pixels, int screenWidth, int width, int height, int trimIndex) {
  for (int row = 0; row < height; ++row) {
    if (!RowIsBlank(pixels, RowStride(screenWidth), row, width, trimIndex)) return row;
  }
  return height;
}

int FindBottomEdge(const uint8_t* pixels, int screenWidth, int width, int height, int trimIndex) {
  for (int row = height - 1; row >= 0; --row) {
    if (!RowIsBlank(pixels, RowStride(screenWidth), row, width, trimIndex)) return row;
  }
  return 0;
}

}  // namespace movitra
