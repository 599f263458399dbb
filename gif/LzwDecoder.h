// LZW decoding of one image's data, and the row cursor that places the
// decoded pixels into the screen. The decoder writes each code's string
// into a run of its own, in whole 8-byte words, and hands the run to the
// cursor in large pieces: the hot loop makes no calls and never asks where
// a row ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace movitra {

class GifStream;

// Where an image's pixels land: its rectangle of the screen, row after row
// or in the four interlaced passes; rows and columns past the screen are
// passed over.
class RowCursor {
 public:
  RowCursor(uint8_t* screen, size_t stride, int screenWidth, int screenHeight, int left, int top, int width,
            int height, bool interlaced);
  // Every row of the image has been placed (at once for an empty image).
  bool Full() const { return full_; }
  // The pixels still to come: the image's area less what was placed.
  uint64_t PixelsLeft() const { return pixelsLeft_; }
  // Places count pixels wherever they fall: across rows, and clipped.
  void Place(const uint8_t* pixels, size_t count);

 private:
  void NextRow();
  uint8_t* RowAt(int y) const;

  uint8_t* const screen_;
  const size_t stride_;
  const int screenHeight_;
  const int left_;
  const int top_;
  const int rowEnd_;     // first column past the image
  const int bottom_;     // first row past the image
  const int clipRight_;  // first column past both the image and the screen
  const bool interlaced_;
  int x_;
  int y_;
  uint8_t* row_;  // row y_ of the screen, or null below it; written only from left_ to clipRight_
  int rowStep_ = 1;
  int pass_ = 0;  // 0 to 3 while interlaced rows remain
  bool full_;
  uint64_t pixelsLeft_;
};

// What one code did, and how an image's data ended.
enum class LzwStep {
  kString,           // its string was placed; decoding goes on
  kClear,            // a clear code reset the table; decoding goes on
  kEnd,              // the end code
  kNoMoreData,       // the data ran out before a whole code
  kImageFull,        // every pixel was placed; the rest of the data is passed over
  kBadCodeSize,      // a minimum code size outside 2 to 11: nothing is decoded
  kNotARootCode,     // the first code, or the first after a clear, is not a root code
  kClearAfterClear,  // a clear code right after another (one leading clear is passed over)
  kAfterUnknownCode, // a code after one whose string the table could not take
};

class LzwDecoder {
 public:
  // Nothing is cleared: every table entry and buffer byte is written
  // before it is read.
  LzwDecoder() {}  // NOLINT(modernize-use-equals-default): "= default" would zero it all under make_unique
  LzwDecoder(const LzwDecoder&) = delete;
  LzwDecoder& operator=(const LzwDecoder&) = delete;


  // Decodes one image's data sub-blocks from stream (the minimum code size
  // read already) to cursor, then passes over whatever of them remains, up
  // to and including the terminator. Returns the step that ended the image.
  LzwStep Decode(GifStream& stream, int minCodeSize, RowCursor& cursor);

 private:
  static constexpr int kMaxCodes = 4096;
  static constexpr int kMaxCodeWidth = 12;
  static constexpr size_t kWord = 8;

  // Where the table stands: the loop keeps it in registers.
  struct Table {
    // No code: at the start and after a clear code, when the next must be
    // a root code. Above every code, so that one comparison with nextCode
    // finds both it and a code the table never took.
    static constexpr unsigned kNone = 0xFFFF;
    unsigned clearCode = 0;
    int firstWidth = 0;
    unsigned nextCode = 0;
    int width = 0;
    unsigned codeLimit = 0;  // 1 << width: the codes that fit in width bits
    unsigned previous = kNone;
    bool begun = false;  // a code was read: a second clear in a row is no leading one

    void Clear(unsigned clear, int width0) {
      clearCode = clear;
      firstWidth = width0;
      nextCode = clear + 2;
      width = width0;
      codeLimit = 1u << width0;
      previous = kNone;
    }
    // A clear code: kClear, or kClearAfterClear right after another one.
    LzwStep AfterClear() {
      if (previous == kNone && begun) return LzwStep::kClearAfterClear;
      Clear(clearCode, firstWidth);
      begun = true;
      return LzwStep::kClear;
    }
  };

  // The decoding of codes into run_, placed piece by piece.
  LzwStep DecodeCodes(RowCursor& cursor);
  void SetRoots(unsigned clearCode);
  // Writes string's bytes at out (and up to 7 bytes of scratch after
  // them); returns its first byte.
  uint8_t WriteString(unsigned string, uint8_t* out) const;
  void AddEntry(Table& table, uint8_t last);
  struct Placed {
    bool full;
    size_t placeAt;
  };
  Placed PlaceRun(RowCursor& cursor, size_t at);
  // The bits of gathered_ from pos (read next) to end.
  struct Bits {
    size_t pos = 0;
    size_t end = 0;
  };
  // The next code, or -1 when its bits are not all there.
  int ReadCode(Bits& bits, const Table& table);
  // Brings the unread bits to the front of gathered_ and appends data from
  // the sub-blocks that follow.
  Bits Gather(Bits bits);

  // The string table, as runs of 8-byte words: a code's string of length
  // lengthLess1_ + 1 is its prefix chain's whole words followed by its own
  // last word, word_[code], which holds the last (length - 1) % 8 + 1
  // bytes. A code's prefix_ has a length that is a multiple of 8, so every
  // word along the chain is full. Only the root codes are set before an
  // image; every other entry is written when the table takes it, before it
  // can be read.
  uint16_t prefix_[kMaxCodes];
  uint16_t lengthLess1_[kMaxCodes];
  uint8_t word_[kMaxCodes][kWord];

  // Decoded pixels on their way to the cursor. A string is written as whole
  // words from its start, so up to 7 bytes past its end are scratch until
  // the next string covers them; the run is handed on before a string of
  // the longest length (kMaxCodes bytes) could pass its end.
  static constexpr size_t kRunSize = 16384;
  uint8_t run_[kRunSize + kMaxCodes + 2 * kWord];

  // The bit reader: image data gathered from its sub-blocks, read as one run
  // of bits; the slack lets a code be loaded as one 64-bit word, since
  // bitPos + codeWidth <= bitEnd <= 8 * kGatherSize.
  static constexpr size_t kGatherSize = 8192;
  static constexpr size_t kGatherSlack = 8;
  GifStream* stream_ = nullptr;
  int minCodeSize_ = 0;  // 2 to 11
  uint8_t gathered_[kGatherSize + kGatherSlack];
  int blockRemaining_ = 0;  // data bytes of the current sub-block not gathered yet, 0 to 255
  bool dataEnded_ = false;  // the terminator sub-block (or the file's end) was met
};

}  // namespace movitra
