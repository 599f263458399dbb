// The LZW decoder and row cursor the product had before it wrote strings
// in whole words, kept as they were for the differential fuzz target alone
// (fuzz/FuzzLzw.cpp): never linked into the product.
#pragma once

#include <cstddef>
#include <cstdint>

namespace movitra {

class GifStream;

namespace previous {

// Where an image's pixels land: its rectangle of the screen, row after row
// or in the four interlaced passes; rows and columns past the screen are
// passed over.
class RowCursor {
 public:
  RowCursor(uint8_t* screen, size_t stride, int screenWidth, int screenHeight, int left, int top, int width,
            int height, bool interlaced);
  // Every row of the image has been placed (at once for an empty image).
  bool Full() const { return full_; }
  // Where count pixels go when they fit in what is left of a visible row;
  // the cursor moves past them. Null when they do not fit, and the cursor
  // stays.
  uint8_t* Claim(int count);
  // Places count pixels wherever they fall: across rows, and clipped.
  void Place(const uint8_t* pixels, int count);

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
  LzwDecoder();
  LzwDecoder(const LzwDecoder&) = delete;
  LzwDecoder& operator=(const LzwDecoder&) = delete;

  // Decodes one image's data sub-blocks from stream (the minimum code size
  // read already) to cursor, then passes over whatever of them remains, up
  // to and including the terminator. Returns the step that ended the image.
  LzwStep Decode(GifStream& stream, int minCodeSize, RowCursor& cursor);

 private:
  static constexpr int kMaxCodes = 4096;
  static constexpr int kMaxCodeWidth = 12;
  static constexpr int16_t kSentinel = kMaxCodes;  // an entry past the codes that links to itself

  struct CodeEntry {
    int16_t prefix;  // code of the string without its last byte; the sentinel for a root code
    int16_t length;  // 1 to kMaxCodes
    uint8_t suffix;  // last byte of the string
  };
  // What the step after a code needs to know of it.
  struct Previous {
    int code = -1;  // -1 at the start and after a clear code: the next must be a root code
    bool begun = false;
    const uint8_t* placed = nullptr;  // where its string went whole into one row, or null
    int length = 0;                   // of what was placed
    bool ownString = false;           // what was placed is its own table string
  };

  void StartImage(int minCodeSize);
  void ResetTable();
  LzwStep Step(Previous& previous, RowCursor& cursor);
  void AddEntry(const Previous& previous, uint8_t first, const uint8_t* placedAt);
  uint8_t PlaceString(int c, bool repeatFirst, RowCursor& cursor, uint8_t*& placedAt);
  uint8_t PlaceStringAcrossRows(int c, bool repeatFirst, RowCursor& cursor);
  void WalkString(int c, int length, uint8_t* __restrict out) const;
  // The next code, or -1 when its bits are not all there.
  int ReadCode();
  bool Gather(int bits);

  // Codes: the roots (below clearCode), clear, end, then entries up to
  // nextCode. nextCode <= kMaxCodes, and every code read is below
  // 1 << codeWidth <= kMaxCodes: no index passes the sentinel.
  CodeEntry codeTable_[kMaxCodes + 1];
  // Where each entry's string stands whole in the screen, written earlier
  // in this image (pixels are written once, so it stays), or null. Only
  // entries filled since the last clear code are ever read, and each is set
  // when it is filled.
  const uint8_t* stringAt_[kMaxCodes + 1] = {};
  // One spare slot: the not-yet-in-table case appends a byte to a string of
  // up to kMaxCodes bytes.
  uint8_t stringBuffer_[kMaxCodes + 1] = {};
  int minCodeSize_ = 0;  // 2 to 11
  int clearCode_ = 0;
  int nextCode_ = 0;
  int codeWidth_ = 0;  // minCodeSize_ + 1 to kMaxCodeWidth
  bool tableFull_ = false;

  // The bit reader: image data gathered from its sub-blocks, read as one run
  // of bits; the slack lets a code be loaded as one 64-bit word, since
  // bitPos_ + codeWidth_ <= bitEnd_ <= 8 * kGatherSize.
  static constexpr size_t kGatherSize = 8192;
  static constexpr size_t kGatherSlack = 8;
  GifStream* stream_ = nullptr;
  uint8_t gathered_[kGatherSize + kGatherSlack] = {};
  size_t bitPos_ = 0;
  size_t bitEnd_ = 0;
  int blockRemaining_ = 0;  // data bytes of the current sub-block not gathered yet, 0 to 255
  bool dataEnded_ = false;  // the terminator sub-block (or the file's end) was met
};

}  // namespace previous

}  // namespace movitra
