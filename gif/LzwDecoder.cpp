// LZW decoding of one image's data straight into the screen buffer.
#include <algorithm>
#include <cstring>

#include "gif/GifConverter.h"

namespace {
constexpr int kMaxCodeWidth = 12;
}

void CGifConverter::ResetCodeTable() {
  nextCode = clearCode + 2;
  codeWidth = minCodeSize + 1;
  tableFull = false;
}

bool CGifConverter::FillBits() {
  // Takes data bytes until a whole code is held: as many at a time as the
  // current sub-block, the stream's buffer and the bit buffer allow.
  while (bitsHeld < codeWidth) {
    if (blockRemaining == 0) {
      const int length = file.Get();
      if (length <= 0) {  // a zero-length sub-block before the end code, or the file's end
        dataEnded = true;
        return false;
      }
      blockRemaining = length;
    }
    size_t available;
    const uint8_t* bytes = file.Peek(available);
    if (available == 0) {
      dataEnded = true;
      return false;
    }
    const size_t take = std::min({available, static_cast<size_t>(blockRemaining), static_cast<size_t>(56 - bitsHeld) / 8});
    for (size_t i = 0; i < take; ++i) {
      bitBuffer |= static_cast<uint64_t>(bytes[i]) << bitsHeld;
      bitsHeld += 8;
    }
    file.Advance(take);
    blockRemaining -= static_cast<int>(take);
  }
  return true;
}

bool CGifConverter::ReadCode() {
  // Codes run least significant bit first across sub-block boundaries; a
  // code whose bits are not all present is not decoded.
  if (bitsHeld < codeWidth && !FillBits()) return false;
  code = static_cast<int>(bitBuffer & ((1u << codeWidth) - 1));
  bitBuffer >>= codeWidth;
  bitsHeld -= codeWidth;
  return true;
}

void CGifConverter::WalkString(int c, int length, uint8_t* __restrict out) const {
  // Follows the prefix links from the last byte back. The table is kept
  // consistent enough that corrupt data can only produce wrong bytes, never
  // a read or write outside it.
  for (int i = length - 1; i >= 0; --i) {
    out[i] = codeTable[c].suffix;
    c = codeTable[c].prefix;
    if (c < 0) break;
  }
}

void CGifConverter::ExpandCode(int c) {
  stringLength = codeTable[c].length;
  WalkString(c, stringLength, stringBuffer);
}

inline uint8_t CGifConverter::PlaceString(int c, bool repeatFirst) {
  const int length = codeTable[c].length;
  const int total = length + (repeatFirst ? 1 : 0);
  const int x = cursorX;
  const bool rowEnds = x + total == imageLeft + imageWidth;
  // Most strings fit in what is left of a visible row: they go straight to
  // the screen, without the detour through the string buffer.
  if (rowStart != nullptr && !imageFull && x + total <= clipRight) {
    uint8_t* out = rowStart + x;
    WalkString(c, length, out);
    if (repeatFirst) out[length] = out[0];
    cursorX = x + total;
    if (rowEnds) NextRow();
    return out[0];
  }
  return PlaceStringAcrossRows(c, repeatFirst);
}

uint8_t CGifConverter::PlaceStringAcrossRows(int c, bool repeatFirst) {
  ExpandCode(c);
  if (repeatFirst) stringBuffer[stringLength++] = stringBuffer[0];
  EmitPixels();
  return stringBuffer[0];
}

uint8_t* CGifConverter::RowAt(int y) const {
  return y < screenHeight ? pixels + static_cast<size_t>(y) * ScreenStride() : nullptr;
}

void CGifConverter::NextRow() {
  cursorX = imageLeft;
  cursorY += rowStep;
  rowStart = RowAt(cursorY);
  const int bottom = imageTop + imageHeight;
  if (cursorY < bottom) return;
  if (!interlaced) {
    imageFull = true;
    return;
  }
  // Interlaced passes start at rows 0, 4, 2, 1 with steps 8, 8, 4, 2; a pass
  // whose first row lies below the image has no rows.
  static const int kPassStart[4] = {0, 4, 2, 1};
  static const int kPassStep[4] = {8, 8, 4, 2};
  for (++pass; pass < 4; ++pass) {
    if (imageTop + kPassStart[pass] < bottom) {
      cursorY = imageTop + kPassStart[pass];
      rowStep = kPassStep[pass];
      rowStart = RowAt(cursorY);
      return;
    }
  }
  imageFull = true;
}

void CGifConverter::EmitPixels() {
  const uint8_t* source = stringBuffer;
  int remaining = stringLength;
  const int rowEnd = imageLeft + imageWidth;
  const size_t stride = ScreenStride();
  while (remaining > 0 && !imageFull) {
    const int run = std::min(remaining, rowEnd - cursorX);
    if (cursorY < screenHeight && cursorX < clipRight) {
      const int visible = std::min(run, clipRight - cursorX);
      std::memcpy(pixels + cursorY * stride + cursorX, source, static_cast<size_t>(visible));
    }
    cursorX += run;
    source += run;
    remaining -= run;
    if (cursorX == rowEnd) NextRow();
  }
}

void CGifConverter::DecodeImage() {
  bitBuffer = 0;
  bitsHeld = 0;
  blockRemaining = 0;
  dataEnded = false;
  stringLength = 0;
  cursorX = imageLeft;
  cursorY = imageTop;
  rowStart = RowAt(cursorY);
  pass = 0;
  rowStep = interlaced ? 8 : 1;
  clipRight = std::min(imageLeft + imageWidth, screenWidth);
  // Nothing of an empty image can be placed: its data is only passed over.
  imageFull = imageWidth == 0 || imageHeight == 0;

  minCodeSize = file.Get();
  if (minCodeSize < 0) return;
  if (minCodeSize >= 2 && minCodeSize <= 11 && !imageFull) {
    clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    for (int n = 0; n < clearCode; ++n) codeTable[n] = {-1, 1, static_cast<uint8_t>(n)};
    ResetCodeTable();


    // prev is -1 at the start and after a clear code: the next code must
    // then be a root code, and no entry is added for it. One leading clear
    // code is passed over; a clear code right after another ends the image.
    int prev = -1;
    bool begun = false;
    while (!imageFull && ReadCode() && code != endCode) {
      if (code == clearCode) {
        if (prev < 0 && begun) break;
        ResetCodeTable();
        prev = -1;
        begun = true;
        continue;
      }
      begun = true;
      // A code not yet in the table stands for the previous string followed
      // by its own first byte; every code at or above nextCode is taken so.
      int c = code;
      bool repeatFirst = false;
      if (prev < 0) {
        if (code >= clearCode) break;
      } else if (code >= nextCode) {
        c = prev;
        repeatFirst = true;
      }
      const uint8_t first = PlaceString(c, repeatFirst);
      if (prev >= 0 && !tableFull) {
        CodeEntry& entry = codeTable[nextCode];
        entry.prefix = static_cast<int16_t>(prev);
        entry.suffix = first;
        entry.length = static_cast<int16_t>(std::min(codeTable[prev].length + 1, kMaxCodes));
        ++nextCode;
        if (nextCode == (1 << codeWidth) && ++codeWidth > kMaxCodeWidth) {
          codeWidth = kMaxCodeWidth;
          tableFull = true;
        }
      }
      prev = code;
    }
  }

  // Go on behind the image's terminator sub-block whatever the data held.
  if (!dataEnded) {
    file.Skip(static_cast<size_t>(blockRemaining));
    SkipSubBlocks();
  }
}
