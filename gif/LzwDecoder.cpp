// LZW decoding of one image's data straight into the screen buffer.
#include <algorithm>
#include <cstring>

#include "gif/GifConverter.h"

namespace {
constexpr int kMaxCodeWidth = 12;
}

void CGifConverter::ResetCodeTable() {
  lzw.nextCode = lzw.clearCode + 2;
  lzw.codeWidth = lzw.minCodeSize + 1;
  lzw.tableFull = false;
}

bool CGifConverter::GatherData(int width) {
  // Moves the unread bytes to the front and appends whole runs of data from
  // the following sub-blocks, up to the terminator (or the file's end).
  const size_t first = lzw.bitPos / 8;
  size_t bytes = lzw.bitEnd / 8 - first;
  std::memmove(lzw.gathered, lzw.gathered + first, bytes);
  lzw.bitPos %= 8;
  while (!lzw.dataEnded && bytes < LzwState::kGatherSize) {
    if (lzw.blockRemaining == 0) {
      const int length = file.Get();
      if (length <= 0) {  // a zero-length sub-block before the end code, or the file's end
        lzw.dataEnded = true;
        break;
      }
      lzw.blockRemaining = length;
    }
    size_t available;
    const uint8_t* source = file.Peek(available);
    if (available == 0) {
      lzw.dataEnded = true;
      break;
    }
    const size_t take = std::min({available, static_cast<size_t>(lzw.blockRemaining), LzwState::kGatherSize - bytes});
    std::memcpy(lzw.gathered + bytes, source, take);
    file.Advance(take);
    lzw.blockRemaining -= static_cast<int>(take);
    bytes += take;
  }
  std::memset(lzw.gathered + bytes, 0, LzwState::kGatherSlack);
  lzw.bitEnd = bytes * 8;
  return lzw.bitPos + static_cast<size_t>(width) <= lzw.bitEnd;
}

inline bool CGifConverter::ReadCode() {
  // Codes run least significant bit first across sub-block boundaries; a
  // code whose bits are not all present is not decoded.
  if (lzw.bitPos + static_cast<size_t>(lzw.codeWidth) > lzw.bitEnd && !GatherData(lzw.codeWidth)) return false;
  uint64_t word;
  std::memcpy(&word, lzw.gathered + lzw.bitPos / 8, sizeof word);
  lzw.code = static_cast<int>((word >> (lzw.bitPos % 8)) & ((1u << lzw.codeWidth) - 1));
  lzw.bitPos += static_cast<size_t>(lzw.codeWidth);
  return true;
}

void CGifConverter::WalkString(int c, int length, uint8_t* __restrict out) const {
  // Follows the prefix links from the last byte back. Root codes link to
  // the sentinel, which links to itself, and lengths never exceed the
  // buffers: corrupt data can only produce wrong bytes, never a read or
  // write outside the table or the string.
  for (uint8_t* p = out + length; p != out;) {
    *--p = lzw.codeTable[c].suffix;
    c = lzw.codeTable[c].prefix;
  }
}

void CGifConverter::ExpandCode(int c) {
  lzw.stringLength = lzw.codeTable[c].length;
  WalkString(c, lzw.stringLength, lzw.stringBuffer);
}

inline uint8_t CGifConverter::PlaceString(int c, bool repeatFirst, uint8_t*& placedAt) {
  const int length = lzw.codeTable[c].length;
  const int total = length + (repeatFirst ? 1 : 0);
  const int x = lzw.cursorX;
  const bool rowEnds = x + total == imageLeft + imageWidth;
  // Most strings fit in what is left of a visible row: they go straight to
  // the screen, without the detour through the string buffer, and as a copy
  // of an earlier place where the same string stands whole, when there is one.
  if (lzw.rowStart != nullptr && !lzw.imageFull && x + total <= lzw.clipRight) {
    uint8_t* out = lzw.rowStart + x;
    if (lzw.stringAt[c] != nullptr) {
      std::memcpy(out, lzw.stringAt[c], static_cast<size_t>(length));
    } else {
      WalkString(c, length, out);
    }
    if (repeatFirst) out[length] = out[0];
    lzw.cursorX = x + total;
    if (rowEnds) NextRow();
    placedAt = out;
    return out[0];
  }
  placedAt = nullptr;
  return PlaceStringAcrossRows(c, repeatFirst);
}

uint8_t CGifConverter::PlaceStringAcrossRows(int c, bool repeatFirst) {
  ExpandCode(c);
  if (repeatFirst) lzw.stringBuffer[lzw.stringLength++] = lzw.stringBuffer[0];
  EmitPixels();
  return lzw.stringBuffer[0];
}

uint8_t* CGifConverter::RowAt(int y) const {
  return y < screenHeight ? pixels + static_cast<size_t>(y) * ScreenStride() : nullptr;
}

void CGifConverter::NextRow() {
  lzw.cursorX = imageLeft;
  lzw.cursorY += lzw.rowStep;
  lzw.rowStart = RowAt(lzw.cursorY);
  const int bottom = imageTop + imageHeight;
  if (lzw.cursorY < bottom) return;
  if (!interlaced) {
    lzw.imageFull = true;
    return;
  }
  // Interlaced passes start at rows 0, 4, 2, 1 with steps 8, 8, 4, 2; a pass
  // whose first row lies below the image has no rows.
  static const int kPassStart[4] = {0, 4, 2, 1};
  static const int kPassStep[4] = {8, 8, 4, 2};
  for (++lzw.pass; lzw.pass < 4; ++lzw.pass) {
    if (imageTop + kPassStart[lzw.pass] < bottom) {
      lzw.cursorY = imageTop + kPassStart[lzw.pass];
      lzw.rowStep = kPassStep[lzw.pass];
      lzw.rowStart = RowAt(lzw.cursorY);
      return;
    }
  }
  lzw.imageFull = true;
}

void CGifConverter::EmitPixels() {
  const uint8_t* source = lzw.stringBuffer;
  int remaining = lzw.stringLength;
  const int rowEnd = imageLeft + imageWidth;
  while (remaining > 0 && !lzw.imageFull) {
    const int run = std::min(remaining, rowEnd - lzw.cursorX);
    if (lzw.rowStart != nullptr && lzw.cursorX < lzw.clipRight) {
      const int visible = std::min(run, lzw.clipRight - lzw.cursorX);
      std::memcpy(lzw.rowStart + lzw.cursorX, source, static_cast<size_t>(visible));
    }
    lzw.cursorX += run;
    source += run;
    remaining -= run;
    if (lzw.cursorX == rowEnd) NextRow();
  }
}

void CGifConverter::DecodeImage() {
  lzw.bitPos = lzw.bitEnd = 0;
  lzw.blockRemaining = 0;
  lzw.dataEnded = false;
  lzw.stringLength = 0;
  lzw.cursorX = imageLeft;
  lzw.cursorY = imageTop;
  lzw.rowStart = RowAt(lzw.cursorY);
  lzw.pass = 0;
  lzw.rowStep = interlaced ? 8 : 1;
  lzw.clipRight = std::min(imageLeft + imageWidth, screenWidth);
  // Nothing of an empty image can be placed: its data is only passed over.
  lzw.imageFull = imageWidth == 0 || imageHeight == 0;

  lzw.minCodeSize = file.Get();
  if (lzw.minCodeSize < 0) return;
  if (lzw.minCodeSize >= 2 && lzw.minCodeSize <= 11 && !lzw.imageFull) {
    lzw.clearCode = 1 << lzw.minCodeSize;
    const int endCode = lzw.clearCode + 1;
    for (int n = 0; n < lzw.clearCode; ++n) lzw.codeTable[n] = {LzwState::kSentinel, 1, static_cast<uint8_t>(n)};
    // An earlier image with a smaller code size may have left places for
    // what are root codes now.
    std::fill(std::begin(lzw.stringAt), std::end(lzw.stringAt), nullptr);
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
    while (!lzw.imageFull && ReadCode() && lzw.code != endCode) {
      if (lzw.code == lzw.clearCode) {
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
      int c = lzw.code;
      bool repeatFirst = false;
      if (prev < 0) {
        if (lzw.code >= lzw.clearCode) break;
      } else if (prev >= lzw.nextCode) {
        break;
      } else if (lzw.code >= lzw.nextCode) {
        c = prev;
        repeatFirst = true;
      }
      uint8_t* placedAt;
      const int placedLength = lzw.codeTable[c].length + (repeatFirst ? 1 : 0);
      const uint8_t first = PlaceString(c, repeatFirst, placedAt);
      const bool adding = prev >= 0 && !lzw.tableFull;
      const bool ownString = lzw.code < lzw.nextCode || (lzw.code == lzw.nextCode && adding);
      if (adding) {
        LzwState::CodeEntry& entry = lzw.codeTable[lzw.nextCode];
        entry.prefix = static_cast<int16_t>(prev);
        entry.suffix = first;
        entry.length = static_cast<int16_t>(std::min(lzw.codeTable[prev].length + 1, LzwState::kMaxCodes));
        // The new string is the previous one and this one's first byte:
        // where those two were placed side by side, it stands whole.
        const bool whole = lastOwnString && lastPlaced != nullptr &&
                           placedAt == lastPlaced + lastLength && entry.length == lastLength + 1;
        lzw.stringAt[lzw.nextCode] = whole ? lastPlaced : nullptr;
        ++lzw.nextCode;
        if (lzw.nextCode == (1 << lzw.codeWidth) && ++lzw.codeWidth > kMaxCodeWidth) {
          lzw.codeWidth = kMaxCodeWidth;
          lzw.tableFull = true;
        }
      }
      prev = lzw.code;
      lastPlaced = placedAt;
      lastLength = placedLength;
      lastOwnString = ownString;
    }
  }

  // Go on behind the image's terminator sub-block whatever the data held.
  if (!lzw.dataEnded) {
    file.Skip(static_cast<size_t>(lzw.blockRemaining));
    SkipSubBlocks();
  }
}
