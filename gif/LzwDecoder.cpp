#include "gif/LzwDecoder.h"

#include <algorithm>
#include <cstring>

#include "gif/GifStream.h"

// A string's first byte is read from the low byte of the word copied last.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the LZW decoder reads bytes out of words as a little-endian machine has them"
#endif

namespace movitra {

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
      full_(width == 0 || height == 0),
      pixelsLeft_(static_cast<uint64_t>(width) * static_cast<uint64_t>(height)) {}

uint8_t* RowCursor::RowAt(int y) const {
  return y < screenHeight_ ? screen_ + static_cast<size_t>(y) * stride_ : nullptr;
}

void RowCursor::Place(const uint8_t* pixels, size_t count) {
  pixelsLeft_ -= std::min<uint64_t>(count, pixelsLeft_);
  while (count > 0 && !full_) {
    const int run = static_cast<int>(std::min<size_t>(count, static_cast<size_t>(rowEnd_ - x_)));
    if (row_ != nullptr && x_ < clipRight_) {
      std::memcpy(row_ + x_, pixels, static_cast<size_t>(std::min(run, clipRight_ - x_)));
    }
    x_ += run;
    pixels += run;
    count -= static_cast<size_t>(run);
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

LzwStep LzwDecoder::Decode(GifStream& stream, int minCodeSize, RowCursor& cursor) {
  stream_ = &stream;
  blockRemaining_ = 0;
  dataEnded_ = false;
  // An empty image is full before its data, whatever its code size.
  LzwStep end = LzwStep::kImageFull;
  if (!cursor.Full() && (minCodeSize < 2 || minCodeSize > kMaxCodeWidth - 1)) {
    end = LzwStep::kBadCodeSize;
  } else if (!cursor.Full()) {
    minCodeSize_ = minCodeSize;
    end = DecodeCodes(cursor);
  }
  // Go on behind the image's terminator sub-block whatever the data held.
  if (!dataEnded_) {
    stream.Skip(static_cast<size_t>(blockRemaining_));
    stream.SkipSubBlocks();
  }
  stream_ = nullptr;
  return end;
}

void LzwDecoder::SetRoots(unsigned clearCode) {
  // Every image: an earlier one with a smaller code size may have left
  // entries where roots are now. A root's word holds its byte and zeros:
  // the zeros are never part of a string, but nothing reads memory never
  // written.
  for (unsigned n = 0; n < clearCode; ++n) {
    lengthLess1_[n] = 0;
    const uint64_t root = n & 0xFF;
    std::memcpy(word_[n], &root, kWord);
  }
}

inline uint8_t LzwDecoder::WriteString(unsigned string, uint8_t* out) const {
  // Word by word from the last, whole words: what passes the string's end
  // is scratch the next string covers. The word copied last is the
  // string's first, and its low byte the string's first byte.
  size_t word = lengthLess1_[string] & ~(kWord - 1);
  unsigned link = string;
  uint64_t copied;
  for (;;) {
    std::memcpy(&copied, word_[link], kWord);
    std::memcpy(out + word, &copied, kWord);
    if (word == 0) break;
    word -= kWord;
    link = prefix_[link];
  }
  return static_cast<uint8_t>(copied);  // little-endian, as every build's target is
}

inline void LzwDecoder::AddEntry(Table& table, uint8_t last) {
  // The previous string and one byte. Within the previous string's last
  // word the byte joins a copy of that word; after a full word it starts a
  // word of its own, with the previous code as prefix. A full table
  // (nextCode at kMaxCodes) takes no more.
  const unsigned next = table.nextCode, previous = table.previous;
  if (next >= kMaxCodes) return;
  const unsigned length = lengthLess1_[previous] + 1u;
  lengthLess1_[next] = static_cast<uint16_t>(length);
  if (length % kWord != 0) {
    prefix_[next] = prefix_[previous];
    std::memcpy(word_[next], word_[previous], kWord);
    word_[next][length % kWord] = last;
  } else {
    prefix_[next] = static_cast<uint16_t>(previous);
    word_[next][0] = last;
  }
  table.nextCode = next + 1;
  if (table.nextCode == table.codeLimit && table.width < kMaxCodeWidth) {
    ++table.width;
    table.codeLimit <<= 1;
  }
}

inline int LzwDecoder::ReadCode(Bits& bits, const Table& table) {
  // Codes run least significant bit first across sub-block boundaries; a
  // code whose bits are not all present is not decoded.
  const size_t width = static_cast<size_t>(table.width);
  if (bits.pos + width > bits.end) {
    bits = Gather(bits);
    if (bits.pos + width > bits.end) return -1;
  }
  uint64_t word;
  std::memcpy(&word, gathered_ + bits.pos / 8, sizeof word);
  bits.pos += width;
  return static_cast<int>(static_cast<unsigned>(word >> ((bits.pos - width) % 8)) & (table.codeLimit - 1));
}

// Hands on the run of at pixels (as far as the image takes them): the
// image is full, or the next run is handed on at placeAt.
LzwDecoder::Placed LzwDecoder::PlaceRun(RowCursor& cursor, size_t at) {
  const uint64_t left = cursor.PixelsLeft();
  cursor.Place(run_, static_cast<size_t>(std::min<uint64_t>(at, left)));
  return {at >= left, static_cast<size_t>(std::min<uint64_t>(kRunSize, cursor.PixelsLeft()))};
}

LzwStep LzwDecoder::DecodeCodes(RowCursor& cursor) {
  const unsigned clearCode = 1u << minCodeSize_;
  SetRoots(clearCode);
  Table table;
  table.Clear(clearCode, minCodeSize_ + 1);
  Bits bits;
  size_t at = 0;  // run_[0, at) is decoded and not placed yet
  size_t placeAt = PlaceRun(cursor, 0).placeAt;
  LzwStep stop;
  for (;;) {
    const int read = ReadCode(bits, table);
    if (read < 0) {
      stop = LzwStep::kNoMoreData;
      break;
    }
    const unsigned code = static_cast<unsigned>(read);
    const unsigned previous = table.previous;
    if (code < clearCode) {
      if (previous < table.nextCode) {
        AddEntry(table, static_cast<uint8_t>(code));
      } else if (previous != Table::kNone) {
        stop = LzwStep::kAfterUnknownCode;
        break;
      }
      run_[at++] = static_cast<uint8_t>(code);
    } else if (code > clearCode + 1) {
      if (previous >= table.nextCode) {
        stop = previous == Table::kNone ? LzwStep::kNotARootCode : LzwStep::kAfterUnknownCode;
        break;
      }
      // A code not yet in the table stands for the previous string followed
      // by its own first byte; every code at or above nextCode is taken so.
      const bool ahead = code >= table.nextCode;
      const unsigned string = ahead ? previous : code;
      const size_t length = lengthLess1_[string] + 1u;
      const uint8_t first = WriteString(string, run_ + at);
      at += length;
      if (ahead) run_[at++] = first;
      AddEntry(table, first);
    } else {
      stop = code == clearCode ? table.AfterClear() : LzwStep::kEnd;
      if (stop == LzwStep::kClear) continue;
      break;
    }
    table.previous = code;
    if (at >= placeAt) {
      const Placed placed = PlaceRun(cursor, at);
      if (placed.full) return LzwStep::kImageFull;
      at = 0;
      placeAt = placed.placeAt;
    }
  }
  cursor.Place(run_, at);
  return stop;
}

LzwDecoder::Bits LzwDecoder::Gather(Bits bits) {
  // Moves the unread bytes to the front and appends whole runs of data from
  // the following sub-blocks, up to the terminator (or the file's end).
  const size_t first = bits.pos / 8;
  size_t bytes = bits.end / 8 - first;
  std::memmove(gathered_, gathered_ + first, bytes);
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
  return {bits.pos % 8, bytes * 8};
}

}  // namespace movitra
