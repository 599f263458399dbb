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

bool CGifConverter::GatherData(int width) {
  // Moves the unread bytes to the front and appends whole runs of data from
  // the following sub-blocks, up to the terminator (or the file's end).
  const size_t first = bitPos / 8;
  size_t bytes = bitEnd / 8 - first;
  std::memmove(gathered, gathered + first, bytes);
  bitPos %= 8;
  while (!dataEnded && bytes < kGatherSize) {
    if (blockRemaining == 0) {
      const int length = file.Get();
      if (length <= 0) {  // a zero-length sub-block before the end code, or the file's end
        dataEnded = true;
        break;
      }
      blockRemaining = length;
    }
    size_t available;
    const uint8_t* source = file.Peek(available);
    if (available == 0) {
      dataEnded = true;
      break;
    }
    const size_t take = std::min({available, static_cast<size_t>(blockRemaining), kGatherSize - bytes});
    std::memcpy(gathered + bytes, source, take);
    file.Advance(take);
    blockRemaining -= static_cast<int>(take);
    bytes += take;
  }
  std::memset(gathered + bytes, 0, kGatherSlack);
  bitEnd = bytes * 8;
  return bitPos + static_cast<size_t>(width) <= bitEnd;
}

inline bool CGifConverter::ReadCode() {
  // Codes run least significant bit first across sub-block boundaries; a
  // code whose bits are not all present is not decoded.
  if (bitPos + static_cast<size_t>(codeWidth) > bitEnd && !GatherData(codeWidth)) return false;
  uint64_t word;
  std::memcpy(&word, gathered + bitPos / 8, sizeof word);
  code = static_cast<int>((word >> (bitPos % 8)) & ((1u << codeWidth) - 1));
  bitPos += static_cast<size_t>(codeWidth);
  return true;
}

void CGifConverter::WalkString(int c, int length, uint8_t* __restrict out) const {
  // Follows the prefix links from the last byte back. Root codes link to
  // the sentinel, which links to itself, and lengths never exceed the
  // buffers: corrupt data can only produce wrong bytes, never a read or
  // write outside the table or the string.
  for (uint8_t* p = out + length; p != out;) {
    *--p = codeTable[c].suffix;
    c = codeTable[c].prefix;
  }
}

void CGifConverter::ExpandCode(int c) {
  stringLength = codeTable[c].length;
  WalkString(c, stringLength, stringBuffer);
}

inline uint8_t CGifConverter::PlaceString(int c, bool repeatFirst, uint8_t*& placedAt) {
  const int length = codeTable[c].length;
  const int total = length + (repeatFirst ? 1 : 0);
  const int x = cursorX;
  const bool rowEnds = x + total == imageLeft + imageWidth;
  // Most strings fit in what is left of a visible row: they go straight to
  // the screen, without the detour through the string buffer, and as a copy
  // of an earlier place where the same string stands whole, when there is one.
  if (rowStart != nullptr && !imageFull && x + total <= clipRight) {
    uint8_t* out = rowStart + x;
    if (stringAt[c] != nullptr) {
      std::memcpy(out, stringAt[c], static_cast<size_t>(length));
    } else {
      WalkString(c, length, out);
    }
    if (repeatFirst) out[length] = out[0];
    cursorX = x + total;
    if (rowEnds) NextRow();
    placedAt = out;
    return out[0];
  }
  placedAt = nullptr;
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
  while (remaining > 0 && !imageFull) {
    const int run = std::min(remaining, rowEnd - cursorX);
    if (rowStart != nullptr && cursorX < clipRight) {
      const int visible = std::min(run, clipRight - cursorX);
      std::memcpy(rowStart + cursorX, source, static_cast<size_t>(visible));
    }
    cursorX += run;
    source += run;
    remaining -= run;
    if (cursorX == rowEnd) NextRow();
  }
}

void CGifConverter::DecodeImage() {
  bitPos = bitEnd = 0;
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
    for (int n = 0; n < clearCode; ++n) codeTable[n] = {kSentinel, 1, static_cast<uint8_t>(n)};
    // An earlier image with a smaller code size may have left places for
    // what are root codes now.
    std::fill(std::begin(stringAt), std::end(stringAt), nullptr);
    ResetCodeTable();

    // prev is -1 at the start and after a clear code: the next code must
    // then be a root code, and no entry is added for it. One leading clear
    // code is passed over; a clear code right after another ends the image.
    int prev = -1;
    bool begun = false;
    // Where the previous code's string was placed whole in a row (or null),
    // its length, and whether it is that code's own table string.
    const uint8_t* lastPlaced = nullptr;
    int lastLength = 0;
    bool lastOwnString = false;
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
      // When that code is still not in the table afterwards (it lay beyond
      // the entry just added), nothing can follow it: its string has no
      // entry, and the image ends unless a clear code comes.
      int c = code;
      bool repeatFirst = false;
      if (prev < 0) {
        if (code >= clearCode) break;
      } else if (prev >= nextCode) {
        break;
      } else if (code >= nextCode) {
        c = prev;
        repeatFirst = true;
      }
      uint8_t* placedAt;
      const int placedLength = codeTable[c].length + (repeatFirst ? 1 : 0);
      const uint8_t first = PlaceString(c, repeatFirst, placedAt);
      const bool adding = prev >= 0 && !tableFull;
      const bool ownString = code < nextCode || (code == nextCode && adding);
      if (adding) {
        CodeEntry& entry = codeTable[nextCode];
        entry.prefix = static_cast<int16_t>(prev);
        entry.suffix = first;
        entry.length = static_cast<int16_t>(std::min(codeTable[prev].length + 1, kMaxCodes));
        // The new string is the previous one and this one's first byte:
        // where those two were placed side by side, it stands whole.
        const bool whole = lastOwnString && lastPlaced != nullptr &&
                           placedAt == lastPlaced + lastLength && entry.length == lastLength + 1;
        stringAt[nextCode] = whole ? lastPlaced : nullptr;
        ++nextCode;
        if (nextCode == (1 << codeWidth) && ++codeWidth > kMaxCodeWidth) {
          codeWidth = kMaxCodeWidth;
          tableFull = true;
        }
      }
      prev = code;
      lastPlaced = placedAt;
      lastLength = placedLength;
      lastOwnString = ownString;
    }
  }

  // Go on behind the image's terminator sub-block whatever the data held.
  if (!dataEnded) {
    file.Skip(static_cast<size_t>(blockRemaining));
    SkipSubBlocks();
  }
}
