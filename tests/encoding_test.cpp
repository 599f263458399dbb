/*
 * Pins the byte layout that the SWF writing functions produce, from single bit fields up to tags
 * and the movie header. Small helpers run a writer on a local buffer and return just the bytes its
 * position counter moved past, so a test checks contents and advance together. The expected bytes
 * are literals, apart from the header test at the end, which reads its result back through the
 * test SWF parser. The cases share no state and can run in any order.
 */
#include "swf/Encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SpoolCapture.h"
#include "support/SwfReader.h"
#include "swf/ControlTags.h"
#include "swf/MovieHeader.h"
#include "swf/Spool.h"

using namespace movitra;

namespace {

using Bytes = std::vector<uint8_t>;

// The position starts at 0 and is moved by PutTagHeader, so the returned size shows which form was
// chosen: 2 bytes for the short one, 6 for the long.
Bytes TagHeader(int code, uint32_t length, bool forceLong) {
  uint8_t buffer[10];
  int position = 0;
  PutTagHeader(code, buffer, position, length, forceLong);
  return Bytes(buffer, buffer + position);
}

// The first two bytes hold code * 64 + length, low byte first. Length 62 still fits: 2 * 64 + 62 =
// 0xBE. A low field of 63 means that a 32-bit length follows, so 63 itself needs the long form,
// and forcing it gives 36 * 64 + 63 = 0x093F even for length 10.
TEST(TagHeader, ShortAndLongForms) {
  EXPECT_EQ(TagHeader(1, 0, false), (Bytes{0x40, 0x00}));
  EXPECT_EQ(TagHeader(2, 62, false), (Bytes{0xBE, 0x00}));
  EXPECT_EQ(TagHeader(2, 63, false), (Bytes{0xBF, 0x00, 0x3F, 0x00, 0x00, 0x00}));
  EXPECT_EQ(TagHeader(36, 10, true), (Bytes{0x3F, 0x09, 0x0A, 0x00, 0x00, 0x00}));
}

// Writes fields with the bit writer into a zeroed buffer and returns the
// bytes up to BitsEnd.
template <typename Fn>
Bytes Bits(Fn write, int* advance = nullptr) {
  // The zeroes matter: the writer keeps bits that are already set, so leftovers would show up in
  // the result.
  uint8_t buffer[16] = {};
  int position = 0;
  BitWriter bits;
  BitsBegin(bits, buffer, position);
  write(bits);
  BitsEnd(bits, position);
  if (advance) *advance = position;
  return Bytes(buffer, buffer + position);
}

TEST(BitWriter, UnsignedAndSignedFields) {
  EXPECT_EQ(Bits([](BitWriter& b) { PutBits(b, 5, 10); }), (Bytes{0x50}));
  EXPECT_EQ(Bits([](BitWriter& b) { PutSBits(b, 4, -1); }), (Bytes{0xF0}));
  EXPECT_EQ(Bits([](BitWriter& b) { PutSBits(b, 4, -8); }), (Bytes{0x80}));
  EXPECT_EQ(Bits([](BitWriter& b) { PutSBits(b, 4, 7); }), (Bytes{0x70}));
  // A field running across bytes, and bits above the count ignored.
  EXPECT_EQ(Bits([](BitWriter& b) {
              // 0xFF is cut to 111 and 0x41 is 1000001, which joined and padded give 11110000
              // 01000000.
              PutBits(b, 3, 0xFF);
              PutBits(b, 7, 0x41);
            }),
            (Bytes{0xF0, 0x40}));
  // A zero-width field writes nothing whatever its value. Starting from -1 shows that the advance
  // was really stored.
  int advance = -1;
  EXPECT_TRUE(Bits([](BitWriter& b) { PutSBits(b, 0, 12345); }, &advance).empty());
  EXPECT_EQ(advance, 0);
}

TEST(BitWriter, EndAdvancesByWholeBytes) {
  for (auto [bits, bytes] : {std::pair{45, 6}, {48, 6}, {0, 0}, {1, 1}}) {
    int advance = -1;
    // The init-capture copies the structured binding, which C++17 lambdas can't capture directly.
    Bits(
        [bits = bits](BitWriter& b) {
          for (int i = 0; i < bits; ++i) PutBits(b, 1, 1);
        },
        &advance);
    EXPECT_EQ(advance, bytes) << bits << " bits";
  }
}

// Writing 0 over the set top bit leaves it set, and the two 1 bits land after it: 0x80 | 0x60 =
// 0xE0.
TEST(BitWriter, KeepsBitsAlreadyInTheByte) {
  uint8_t buffer[2] = {0x80, 0};
  int position = 0;
  BitWriter bits;
  BitsBegin(bits, buffer, position);
  PutBits(bits, 1, 0);
  PutBits(bits, 2, 3);
  BitsEnd(bits, position);
  EXPECT_EQ(buffer[0], 0xE0);
  EXPECT_EQ(position, 1);
}

// The width is that of the larger magnitude plus a sign bit, and 0 when both values are zero. 360
// takes 9 bits, so 10. -256 also counts 9 bits of magnitude and gives 10, though two's complement
// would fit it in 9.
TEST(BitsNeeded, Table) {
  struct Case {
    int32_t a, b;
    int bits;
  };
  for (const Case& c : {Case{0, 0, 0},
                        {1, 0, 2},
                        {-1, 0, 2},
                        {0, 360, 10},
                        {-5, 3, 4},
                        {255, -256, 10},
                        {0, 1 << 30, 32},
                        {65535, 65535, 17},
                        {-65535, -65535, 17}}) {
    EXPECT_EQ(BitsNeeded(c.a, c.b), c.bits) << c.a << ", " << c.b;
  }
}

TEST(WidenRange, ExtendsOnlyOutward) {
  int32_t lo = 5, hi = 10;
  WidenRange(5, lo, hi);
  WidenRange(10, lo, hi);
  WidenRange(7, lo, hi);
  EXPECT_EQ(lo, 5);
  EXPECT_EQ(hi, 10);
  WidenRange(-3, lo, hi);
  WidenRange(12, lo, hi);
  EXPECT_EQ(lo, -3);
  EXPECT_EQ(hi, 12);
}

// The 5-bit width 10 is followed by xMin, xMax, yMin and yMax at 10 bits each: 45 bits, padded to
// 6 bytes.
TEST(Rect, WorkedExample) {
  uint8_t buffer[16] = {};
  int position = 0;
  PutRect(0, 0, 360, 360, buffer, position);
  EXPECT_EQ(Bytes(buffer, buffer + position), (Bytes{0x50, 0x00, 0xB4, 0x00, 0x0B, 0x40}));
}

TEST(ControlTags, ExactBytes) {
  struct Case {
    void (*write)(BodySpool&);
    Bytes expected;
  };
  // The argument is the depth, and the character id is one more, so depth 65535 wraps the 16-bit
  // id to 0. PlaceObject stores the id before the depth, PlaceObject2 the depth before the id.
  // Colours drop their top byte and are stored red first.
  const Case cases[] = {
      {WriteEnd, {0x00, 0x00}},
      {WriteShowFrame, {0x40, 0x00}},
      {[](BodySpool& s) { WritePlaceObject(s, 1); }, {0x05, 0x01, 0x02, 0x00, 0x01, 0x00, 0x00}},
      {[](BodySpool& s) { WritePlaceObject2(s, 1); }, {0x86, 0x06, 0x06, 0x01, 0x00, 0x02, 0x00, 0x00}},
      {[](BodySpool& s) { WriteRemoveObject(s, 1); }, {0x44, 0x01, 0x02, 0x00, 0x01, 0x00}},
      {[](BodySpool& s) { WritePlaceObject(s, 3); }, {0x05, 0x01, 0x04, 0x00, 0x03, 0x00, 0x00}},
      {[](BodySpool& s) { WritePlaceObject2(s, 3); }, {0x86, 0x06, 0x06, 0x03, 0x00, 0x04, 0x00, 0x00}},
      {[](BodySpool& s) { WriteSetBackgroundColor(s, 0xFF8000); }, {0x43, 0x02, 0xFF, 0x80, 0x00}},
      {[](BodySpool& s) { WriteSetBackgroundColor(s, 0x7F123456); }, {0x43, 0x02, 0x12, 0x34, 0x56}},
      {[](BodySpool& s) { WritePlaceObject(s, 65535); }, {0x05, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SpoolCapture capture;
    cases[i].write(capture.spool);
    EXPECT_EQ(capture.Bytes(), cases[i].expected) << "case " << i;
    EXPECT_EQ(capture.spool.Length(), cases[i].expected.size()) << "case " << i;
  }
}

Bytes Header(int width, int height, int frames, uint64_t bodyLength, uint32_t* fileLength = nullptr,
             int rate256 = 2560) {
  MovieHeader header;
  SetHeaderValues(header, width, height, frames, rate256);
  uint8_t buffer[kMaxHeaderLength];
  // A non-zero fill exposes bytes that BuildHeader fails to set or clear, which matters as the bit
  // writer keeps old bits.
  std::memset(buffer, 0xAA, sizeof buffer);
  int length = 0;
  BuildHeader(header, bodyLength, buffer, length);
  if (fileLength) *fileLength = header.fileLength;
  return Bytes(buffer, buffer + length);
}

TEST(MovieHeader, WorkedExamples) {
  // No frames: the 18 x 18 minimum and a 2-byte body (the End tag).
  EXPECT_EQ(Header(18, 18, 0, 2), (Bytes{0x46, 0x57, 0x53, 0x02, 0x14, 0x00, 0x00, 0x00, 0x50, 0x00, 0xB4, 0x00, 0x0B,
                                         0x40, 0x00, 0x0A, 0x00, 0x00}));
  uint32_t fileLength = 0;
  // The stage is in twips, 20 to the pixel: 2000 needs 12 bits, so the rectangle takes 53 bits or
  // 7 bytes. The header is then 8 + 7 + 4 = 19 bytes, and the file length 19 + 1000 = 1019 =
  // 0x03FB.
  EXPECT_EQ(Header(100, 50, 3, 1000, &fileLength), (Bytes{0x46, 0x57, 0x53, 0x02, 0xFB, 0x03, 0x00, 0x00, 0x60, 0x00,
                                                          0x3E, 0x80, 0x00, 0x1F, 0x40, 0x00, 0x0A, 0x03, 0x00}));
  EXPECT_EQ(fileLength, 1019u);
}

// What the header says, read back as the SWF reader reads a movie: the stage
// never below 18 x 18 pixels, the frame count clamped at 65535, the rate
// and length as given, and every header within its bound.
TEST(MovieHeader, ReadsBackAsBuilt) {
  struct Case {
    int width, height, frames, rate256;
    int32_t xMax, yMax;
    int frameCount;
  };
  for (const Case& c : {Case{10, 0, 70000, 2560, 360, 360, 65535}, Case{100, 50, 3, 0x1400, 2000, 1000, 3},
                        Case{65537, 65537, 1, 0x0100, 65537 * 20, 65537 * 20, 1}}) {
    // The body length of 2 announces the End tag appended below, without which the stored file
    // length would not match.
    Bytes movie = Header(c.width, c.height, c.frames, 2, nullptr, c.rate256);
    EXPECT_LE(movie.size(), size_t(kMaxHeaderLength));
    movie.insert(movie.end(), {0x00, 0x00});  // the End tag
    testsupport::SwfMovie read;
    std::string error;
    ASSERT_TRUE(testsupport::ParseSwf(movie, read, error)) << error;
    EXPECT_EQ(read.fileLength, movie.size());
    EXPECT_EQ(read.frame.xMin, 0);
    EXPECT_EQ(read.frame.yMin, 0);
    EXPECT_EQ(read.frame.xMax, c.xMax);
    EXPECT_EQ(read.frame.yMax, c.yMax);
    EXPECT_EQ(read.frameRateRaw, c.rate256);
    EXPECT_EQ(read.frameCount, c.frameCount);
  }
}

}  // namespace
