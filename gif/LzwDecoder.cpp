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

int CGifConverter::NextDataByte() {
  if (blockRemaining == 0) {
    const int length = file.Get();
    if (length <= 0) {  // a zero-length sub-block before the end code, or the file's end
      dataEnded = true;
      return -1;
    }
    blockRemaining = length;
  }
  const int byte = file.Get();
  if (byte < 0) {
    dataEnded = true;
    return -1;
  }
  --blockRemaining;
  return byte;
}

bool CGifConverter::ReadCode() {
  // Codes run least significant bit first across sub-block boundaries; a
  // code whose bits are not all present is not decoded.
  while (bitsHeld < codeWidth) {
    const int byte = NextDataByte();
    if (byte < 0) return false;
    bitBuffer |= static_cast<uint64_t>(byte) << bitsHeld;
    bitsHeld += 8;
  }
  code = static_cast<int>(bitBuffer & ((1u << codeWidth) - 1));
  bitBuffer >>= codeWidth;
  bitsHeld -= codeWidth;
  return true;
}

void CGifConverter::ExpandCode(int c) {
  // Walks the prefix links from the last byte back; the table is kept
  // consistent enough that corrupt data can only produce wrong bytes, never
  // a read or write outside it.
  const int length = codeTable[c].length;
  stringLength = length;
  for (int i = length - 1; i >= 0; --i) {
    stringBuffer[i] = codeTable[c].suffix;
    c = codeTable[c].prefix;
    if (c < 0) break;
  }
}

void CGifConverter::NextRow() {
  cursorX = imageLeft;
  cursorY += rowStep;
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

    // The first code, and the code after every clear code, must be a root code.
    bool ok = ReadCode();
    if (ok && code == clearCode) ok = ReadCode();
    ok = ok && code < clearCode;
    if (ok) {
      ExpandCode(code);
      EmitPixels();
    }
    while (ok && !imageFull) {
      const int prev = code;
      if (!ReadCode() || code == endCode) break;
      if (code == clearCode) {
        ResetCodeTable();
        if (!ReadCode() || code >= clearCode) break;
        ExpandCode(code);
        EmitPixels();
        continue;
      }
      if (code < nextCode) {
        ExpandCode(code);
      } else {
        // Not yet in the table: the previous string followed by its own
        // first byte. Every code at or above nextCode takes this path.
        ExpandCode(prev);
        stringBuffer[stringLength++] = stringBuffer[0];
      }
      if (!tableFull) {
        CodeEntry& entry = codeTable[nextCode];
        entry.prefix = static_cast<int16_t>(prev);
        entry.suffix = stringBuffer[0];
        entry.length = static_cast<int16_t>(std::min(codeTable[prev].length + 1, kMaxCodes));
        ++nextCode;
        if (nextCode == (1 << codeWidth)) {
          if (++codeWidth > kMaxCodeWidth) {
            codeWidth = kMaxCodeWidth;
            tableFull = true;
          }
        }
      }
      EmitPixels();
    }
  }

  // Go on behind the image's terminator sub-block whatever the data held.
  if (!dataEnded) {
    file.Skip(static_cast<size_t>(blockRemaining));
    SkipSubBlocks();
  }
}
