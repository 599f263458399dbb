#include "PreviousLzw.h"

#include <algorithm>
#include <cstring>

#include "gif/GifStream.h"

namespace movitra {

namespace previous {

// ---- RowCursor ----

RowCursor::RowCursor(uint8_t* screen, size_t stride, int screenWidth, int screenHeight, int left, int top, int width,
                     int height, bool interlaced)
    : screen_(screen),
      stride_(stride),
      screenHeight_(screenHeight),
      left_(left),
      top_(top),
      rowEnd_(left + width),
      bottom_(top + height),
      clipRight_(std::min(left + width, screenWidth)),
      interlaced_(interlaced),
      x_(left),
      y_(top),
      row_(RowAt(top)),
      rowStep_(interlaced ? 8 : 1),
      // Nothing of an empty image can be placed: its data is only passed over.
      full_(width == 0 || height == 0) {}

uint8_t* RowCursor::RowAt(int y) const {
  return y < screenHeight_ ? screen_ + static_cast<size_t>(y) * stride_ : nullptr;
}

uint8_t* RowCursor::Claim(int count) {
  const int x = x_;
  if (row_ == nullptr || full_ || x + count > clipRight_) return nullptr;
  uint8_t* out = row_ + x;
  x_ = x + count;
  if (x_ == rowEnd_) NextRow();
  return out;
}

void RowCursor::Place(const uint8_t* pixels, int count) {
  while (count > 0 && !full_) {
    const int run = std::min(count, rowEnd_ - x_);
    if (row_ != nullptr && x_ < clipRight_) {
      std::memcpy(row_ + x_, pixels, static_cast<size_t>(std::min(run, clipRight_ - x_)));
    }
    x_ += run;
    pixels += run;
    count -= run;
    if (x_ == rowEnd_) NextRow();
  }
}

void RowCursor::NextRow() {
  x_ = left_;
  y_ += rowStep_;
  row_ = RowAt(y_);
  if (y_ < bottom_) return;
  if (!interlaced_) {
    full_ = true;
    return;
  }
  // Interlaced passes start at rows 0, 4, 2, 1 with steps 8, 8, 4, 2; a pass
  // whose first row lies below the image has no rows.
  static const int kPassStart[4] = {0, 4, 2, 1};
  static const int kPassStep[4] = {8, 8, 4, 2};
  for (++pass_; pass_ < 4; ++pass_) {
    if (top_ + kPassStart[pass_] < bottom_) {
      y_ = top_ + kPassStart[pass_];
      rowStep_ = kPassStep[pass_];
      row_ = RowAt(y_);
      return;
    }
  }
  full_ = true;
}

// ---- LzwDecoder ----

LzwDecoder::LzwDecoder() {
  for (CodeEntry& entry : codeTable_) entry = {kSentinel, 1, 0};
}

LzwStep LzwDecoder::Decode(GifStream& stream, int minCodeSize, RowCursor& cursor) {
  stream_ = &stream;
  bitPos_ = bitEnd_ = 0;
  blockRemaining_ = 0;
  dataEnded_ = false;
  // An empty image is full before its data, whatever its code size.
  LzwStep end = LzwStep::kImageFull;
  if (!cursor.Full() && (minCodeSize < 2 || minCodeSize > kMaxCodeWidth - 1)) {
    end = LzwStep::kBadCodeSize;
  } else if (!cursor.Full()) {
    StartImage(minCodeSize);
    Previous previous;
    while (!cursor.Full()) {
      const LzwStep step = Step(previous, cursor);
      if (step != LzwStep::kString && step != LzwStep::kClear) {
        end = step;
        break;
      }
    }
  }
  // Go on behind the image's terminator sub-block whatever the data held.
  if (!dataEnded_) {
    stream.Skip(static_cast<size_t>(blockRemaining_));
    stream.SkipSubBlocks();
  }
  stream_ = nullptr;
  return end;
}

void LzwDecoder::StartImage(int minCodeSize) {
  minCodeSize_ = minCodeSize;
  clearCode_ = 1 << minCodeSize;
  for (int n = 0; n < clearCode_; ++n) codeTable_[n] = {kSentinel, 1, static_cast<uint8_t>(n)};
  // An earlier image with a smaller code size may have left places for what
  // are root codes now.
  std::fill(std::begin(stringAt_), std::end(stringAt_), nullptr);
  ResetTable();
}

void LzwDecoder::ResetTable() {
  nextCode_ = clearCode_ + 2;
  codeWidth_ = minCodeSize_ + 1;
  tableFull_ = false;
}

inline LzwStep LzwDecoder::Step(Previous& previous, RowCursor& cursor) {
  const int code = ReadCode();
  if (code < 0) return LzwStep::kNoMoreData;
  if (code == clearCode_ + 1) return LzwStep::kEnd;
  if (code == clearCode_) {
    if (previous.code < 0 && previous.begun) return LzwStep::kClearAfterClear;
    ResetTable();
    previous.code = -1;
    previous.begun = true;
    return LzwStep::kClear;
  }
  // A code not yet in the table stands for the previous string followed by
  // its own first byte; every code at or above nextCode is taken so. When
  // that code is still not in the table afterwards (it lay beyond the entry
  // just added), nothing can follow it: its string has no entry, and the
  // image ends unless a clear code comes.
  int c = code;
  bool repeatFirst = false;
  if (previous.code < 0) {
    if (code >= clearCode_) return LzwStep::kNotARootCode;
  } else if (previous.code >= nextCode_) {
    return LzwStep::kAfterUnknownCode;
  } else if (code >= nextCode_) {
    c = previous.code;
    repeatFirst = true;
  }
  const int placedLength = codeTable_[c].length + (repeatFirst ? 1 : 0);
  uint8_t* placedAt;
  const uint8_t first = PlaceString(c, repeatFirst, cursor, placedAt);
  const bool adding = previous.code >= 0 && !tableFull_;
  const bool ownString = code < nextCode_ || (code == nextCode_ && adding);
  if (adding) AddEntry(previous, first, placedAt);
  previous = {code, true, placedAt, placedLength, ownString};
  return LzwStep::kString;
}

inline void LzwDecoder::AddEntry(const Previous& previous, uint8_t first, const uint8_t* placedAt) {
  CodeEntry& entry = codeTable_[nextCode_];
  entry.prefix = static_cast<int16_t>(previous.code);
  entry.suffix = first;
  entry.length = static_cast<int16_t>(std::min(codeTable_[previous.code].length + 1, kMaxCodes));
  // The new string is the previous one and this one's first byte: where
  // those two were placed side by side, it stands whole.
  const bool whole = previous.ownString && previous.placed != nullptr &&
                     placedAt == previous.placed + previous.length && entry.length == previous.length + 1;
  stringAt_[nextCode_] = whole ? previous.placed : nullptr;
  ++nextCode_;
  if (nextCode_ == (1 << codeWidth_) && ++codeWidth_ > kMaxCodeWidth) {
    codeWidth_ = kMaxCodeWidth;
    tableFull_ = true;
  }
}

void LzwDecoder::WalkString(int c, int length, uint8_t* __restrict out) const {
  // Follows the prefix links from the last byte back. Root codes link to
  // the sentinel, which links to itself, and lengths never exceed the
  // buffers: corrupt data can only produce wrong bytes, never a read or
  // write outside the table or the string.
  for (uint8_t* p = out + length; p != out;) {
    *--p = codeTable_[c].suffix;
    c = codeTable_[c].prefix;
  }
}

inline uint8_t LzwDecoder::PlaceString(int c, bool repeatFirst, RowCursor& cursor, uint8_t*& placedAt) {
  // Most strings fit in what is left of a visible row: they go straight to
  // the screen, without the detour through the string buffer, and as a copy
  // of an earlier place where the same string stands whole, when there is one.
  const int length = codeTable_[c].length;
  uint8_t* out = cursor.Claim(length + (repeatFirst ? 1 : 0));
  if (out != nullptr) {
    if (stringAt_[c] != nullptr) {
      std::memcpy(out, stringAt_[c], static_cast<size_t>(length));
    } else {
      WalkString(c, length, out);
    }
    if (repeatFirst) out[length] = out[0];
    placedAt = out;
    return out[0];
  }
  placedAt = nullptr;
  return PlaceStringAcrossRows(c, repeatFirst, cursor);
}

uint8_t LzwDecoder::PlaceStringAcrossRows(int c, bool repeatFirst, RowCursor& cursor) {
  int length = codeTable_[c].length;
  WalkString(c, length, stringBuffer_);
  if (repeatFirst) stringBuffer_[length++] = stringBuffer_[0];
  cursor.Place(stringBuffer_, length);
  return stringBuffer_[0];
}

inline int LzwDecoder::ReadCode() {
  // Codes run least significant bit first across sub-block boundaries; a
  // code whose bits are not all present is not decoded.
  if (bitPos_ + static_cast<size_t>(codeWidth_) > bitEnd_ && !Gather(codeWidth_)) return -1;
  uint64_t word;
  std::memcpy(&word, gathered_ + bitPos_ / 8, sizeof word);
  const int code = static_cast<int>((word >> (bitPos_ % 8)) & ((1u << codeWidth_) - 1));
  bitPos_ += static_cast<size_t>(codeWidth_);
  return code;
}

bool LzwDecoder::Gather(int bits) {
  // Moves the unread bytes to the front and appends whole runs of data from
  // the following sub-blocks, up to the terminator (or the file's end).
  const size_t first = bitPos_ / 8;
  size_t bytes = bitEnd_ / 8 - first;
  std::memmove(gathered_, gathered_ + first, bytes);
  bitPos_ %= 8;
  while (!dataEnded_ && bytes < kGatherSize) {
    if (blockRemaining_ == 0) {
      const int length = stream_->Get();
      if (length <= 0) {  // a zero-length sub-block before the end code, or the file's end
        dataEnded_ = true;
        break;
      }
      blockRemaining_ = length;
    }
    size_t available;
    const uint8_t* source = stream_->Peek(available);
    if (available == 0) {
      dataEnded_ = true;
      break;
    }
    const size_t take = std::min({available, static_cast<size_t>(blockRemaining_), kGatherSize - bytes});
    std::memcpy(gathered_ + bytes, source, take);
    stream_->Advance(take);
    blockRemaining_ -= static_cast<int>(take);
    bytes += take;
  }
  std::memset(gathered_ + bytes, 0, kGatherSlack);
  bitEnd_ = bytes * 8;
  return bitPos_ + static_cast<size_t>(bits) <= bitEnd_;
}

}  // namespace previous

}  // namespace movitra
