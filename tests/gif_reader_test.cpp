#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "ConvertHarness.h"
#include "support/GifBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::GifBuilder;
using testsupport::ImageOptions;
using testsupport::LzwOptions;

Bytes Noise(size_t count, int colors, unsigned seed) {
  // The engine's output is fixed by the C++ standard, and the plain modulo keeps it so: a seed
  // gives the same pixels on every platform.
  std::mt19937 random(seed);
  Bytes out(count);
  for (uint8_t& v : out) v = static_cast<uint8_t>(random() % colors);
  return out;
}

// Indices 1..colors-1 only, so that a decoded pixel is never mistaken for
// the zero the screen starts with.
Bytes NonZeroNoise(size_t count, int colors, unsigned seed) {
  // colors - 1 is the divisor in Noise, so colors must be at least 2. For 256 the values are 0 to
  // 254 before the step up, so the increment cannot wrap.
  Bytes out = Noise(count, colors - 1, seed);
  for (uint8_t& v : out) ++v;
  return out;
}

GifBuilder Screen(int width, int height, int bits = 8) {
  GifBuilder gif;
  gif.Header().Screen(width, height, bits).ColorTable({}, bits);
  return gif;
}

// The minimum code size must cover the pixels that are encoded: 4 for indices up to 15, 8 for 255.
ImageOptions Lzw(int minCodeSize, size_t blockSize = 255) {
  ImageOptions o;
  o.lzw.minCodeSize = minCodeSize;
  o.blockSize = blockSize;
  return o;
}

TEST(GifDecode, ImageAtAnOffsetFillsOnlyItsRectangle) {
  const Bytes pixels = NonZeroNoise(7 * 4, 16, 1);
  const ConvertRun run = RunConverter(Screen(30, 12, 4).Image(10, 5, 7, 4, pixels, Lzw(4)).Trailer().Bytes());
  ASSERT_EQ(run.images.size(), 1u);
  const DecodedImage& image = run.images[0];
  // A 30-wide screen has rows of 32 bytes, padded to a multiple of 4.
  EXPECT_EQ(image.stride, 32u);
  EXPECT_EQ(image.Rect(10, 5, 7, 4), pixels);
  size_t outside = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 30; ++x)
      if ((x < 10 || x >= 17 || y < 5 || y >= 9) && image.At(x, y) != 0) ++outside;
  EXPECT_EQ(outside, 0u);
}

TEST(GifDecode, InterlacedRowsLandInPassOrder) {
  // Row k of the file holds the value k: the decoded row r then tells which
  // file row was placed there.
  for (const auto& [height, order] : {std::pair<int, std::vector<int>>{10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
                                      {3, {0, 2, 1}},
                                      {1, {0}},
                                      {2, {0, 1}},
                                      {5, {0, 4, 2, 1, 3}}}) {
    // The rows go in as they are, three pixels of k + 1 each, and the flag 0x40 marks them as
    // interlaced. For height 10 the passes take rows 0 and 8, then 4, then 2 and 6, then the odd
    // ones; so file row 3, of value 4, must land in row 2. Heights under 5 leave the second pass
    // empty.
    Bytes fileOrder;
    for (int k = 0; k < height; ++k) fileOrder.insert(fileOrder.end(), 3, static_cast<uint8_t>(k + 1));
    GifBuilder gif = Screen(5, height + 2, 4);
    gif.ImageDescriptor(1, 1, 3, height, 0x40)
        .Byte(4)
        .Raw(testsupport::SubBlocks(testsupport::LzwEncode(fileOrder, LzwOptions{4, true, 0, true, true})));
    const ConvertRun run = RunConverter(gif.Trailer().Bytes());
    ASSERT_EQ(run.images.size(), 1u);
    for (int k = 0; k < height; ++k) {
      EXPECT_EQ(run.images[0].At(2, 1 + order[k]), k + 1) << "height " << height << ", file row " << k;
    }
  }
}

TEST(GifDecode, InterlacedImagesOfEveryHeightRoundTrip) {
  // Up to 19 covers two whole cycles of 8 rows and images that end in the middle of one. The
  // height is the seed too, so the pixels differ each time.
  for (int height = 1; height <= 19; ++height) {
    const Bytes pixels = NonZeroNoise(4 * height, 256, height);
    ImageOptions o = Lzw(8);
    o.interlaced = true;
    const ConvertRun run = RunConverter(Screen(6, height + 1).Image(2, 1, 4, height, pixels, o).Trailer().Bytes());
    ASSERT_EQ(run.images.size(), 1u);
    EXPECT_TRUE(run.images[0].interlaced);
    EXPECT_EQ(run.images[0].Rect(2, 1, 4, height), pixels) << "height " << height;
  }
}

TEST(GifDecode, CodeStreamsOfEveryShape) {
  struct Case {
    const char* name;
    int minCodeSize;
    size_t blockSize;
    LzwOptions lzw;
    Bytes pixels;
  };
  // In the LzwOptions, the second value is the leading clear, the third the spacing of clears in
  // mid-stream (0 for none), and the fifth whether a full table is cleared.
  const std::vector<Case> cases = {
      // Codes straddle the length byte between sub-blocks of 1, 2 and 7 bytes.
      {"one-byte sub-blocks", 8, 1, {8, true, 0, true, true}, NonZeroNoise(900, 256, 2)},
      {"two-byte sub-blocks", 5, 2, {5, true, 0, true, true}, NonZeroNoise(900, 32, 3)},
      {"seven-byte sub-blocks", 3, 7, {3, true, 0, true, true}, NonZeroNoise(900, 8, 4)},
      {"no leading clear", 8, 255, {8, false, 0, true, true}, NonZeroNoise(900, 256, 5)},
      // Noise fills the table through every width up to 12 and clears.
      {"widths 9 to 12, clear when full", 8, 255, {8, true, 0, true, true}, NonZeroNoise(60 * 150, 256, 6)},
      // Deferred clear: the table stays full and nothing more is added.
      {"full table kept", 8, 255, {8, true, 0, true, false}, NonZeroNoise(60 * 150, 256, 7)},
      {"full table kept, small codes", 2, 255, {2, true, 0, true, false}, NonZeroNoise(60 * 150, 4, 8)},
      {"mid-stream clears", 4, 255, {4, true, 37, true, true}, NonZeroNoise(60 * 150, 16, 9)},
      // Long runs make the encoder emit codes the decoder does not hold yet.
      {"runs (code equal to the next entry)", 2, 255, {2, true, 0, true, true}, Bytes(60 * 150, 3)},
      {"code size 11", 11, 255, {11, true, 0, true, true}, NonZeroNoise(60 * 150, 256, 10)},
  };
  for (const Case& c : cases) {
    // Each case must have a multiple of 60 pixels: 900 give 15 rows, 9000 give 150.
    const int width = 60, height = static_cast<int>(c.pixels.size()) / width;
    ImageOptions o;
    o.lzw = c.lzw;
    o.blockSize = c.blockSize;
    const ConvertRun run =
        RunConverter(Screen(width, height).Image(0, 0, width, height, c.pixels, o).Trailer().Bytes());
    ASSERT_EQ(run.images.size(), 1u) << c.name;
    EXPECT_EQ(run.images[0].Rect(0, 0, width, height), c.pixels) << c.name;
  }
}

// Runs of one index: the encoder's strings grow by one byte a code, so
// they end at every place within a word and on every word edge.
Bytes Runs(size_t count, int colors, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out;
  while (out.size() < count) {
    const size_t run = 1 + random() % 90;
    out.insert(out.end(), std::min(run, count - out.size()), static_cast<uint8_t>(1 + random() % (colors - 1)));
  }
  return out;
}

// The decoder writes strings as whole 8-byte words into a run it hands on
// in pieces: every string length, its end on a word edge, at the image's
// last pixel and past it, strings across the run's hand-over and across
// interlaced rows, the table's first and last entries, every code size,
// and cuts anywhere in the data, each against the plain reference.
TEST(GifDecode, StringsOfEveryLengthAndPlaceDecodeAsThePlainReference) {
  struct Case {
    const char* name;
    int width, height;
    Bytes pixels;
    LzwOptions lzw;
    bool interlaced = false;
    size_t blockSize = 255;
  };
  std::vector<Case> cases = {
      {"one run, strings 1 to 63 long", 64, 32, Bytes(64 * 32, 5), {8, true, 0, true, true}},
      {"a string ends on the last pixel", 36, 1, Bytes(36, 2), {2, true, 0, true, true}},  // 1 + 2 + ... + 8
      {"runs across the hand-over of 16384 pixels", 300, 300, Runs(300 * 300, 256, 1), {8, true, 0, true, true}},
      {"runs across interlaced rows", 7, 301, Runs(7 * 301, 16, 2), {4, true, 0, true, true}, true},
      {"runs, a full table kept", 200, 200, Runs(200 * 200, 4, 3), {2, true, 0, true, false}},
      {"noise to the last entry, a full table kept", 150, 150, NonZeroNoise(150 * 150, 256, 4), {8, true, 0, true, false}},
      {"runs in one-byte sub-blocks", 40, 40, Runs(40 * 40, 8, 5), {3, false, 0, true, true}, false, 1},
      {"runs with code size 11", 64, 64, Runs(64 * 64, 256, 6), {11, true, 0, true, true}},
  };
  for (int size = 2; size <= 8; ++size) {
    static const char* const kNames[] = {"", "", "code size 2", "code size 3", "code size 4", "code size 5",
                                         "code size 6", "code size 7", "code size 8"};
    Bytes mixed = Runs(50 * 50, 1 << size, 10u + static_cast<unsigned>(size));
    const Bytes noise = NonZeroNoise(50 * 10, 1 << size, 20u + static_cast<unsigned>(size));
    std::copy(noise.begin(), noise.end(), mixed.begin() + 50 * 20);
    cases.push_back({kNames[size], 50, 50, mixed, {size, true, 0, true, true}});
  }
  for (const Case& c : cases) {
    ImageOptions o;
    o.lzw = c.lzw;
    o.interlaced = c.interlaced;
    o.blockSize = c.blockSize;
    GifBuilder gif = Screen(c.width, c.height);
    const size_t dataStart = gif.Size() + 11;  // descriptor and code size
    const Bytes whole = gif.Image(0, 0, c.width, c.height, c.pixels, o).Trailer().Bytes();
    ASSERT_EQ(ExpectDecodedAsTheReference(whole, c.name), 1u) << c.name;
    std::string problem;
    ASSERT_EQ(ReadImages(whole, &problem)[0].Rect(0, 0, c.width, c.height), c.pixels) << c.name;
    EXPECT_EQ(problem, "") << c.name;
    // Cut inside the data: the strings decoded so far, and not one more.
    for (size_t cut = dataStart + 1; cut < whole.size(); cut += std::max<size_t>(1, (whole.size() - dataStart) / 29)) {
      ExpectDecodedAsTheReference(Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut)),
                                  std::string(c.name) + ", cut at " + std::to_string(cut));
    }
  }
  // As many pixels as the image has or more: strings of 1 to 9 bytes for
  // images of 35 to 45 pixels, the image's last pixel inside a string, at
  // its end (36 and 45), within a word and across one.
  const Bytes data = testsupport::SubBlocks(testsupport::LzwEncode(Bytes(45, 2), {2, true, 0, true, true}));
  for (int width = 35; width <= 45; ++width) {
    GifBuilder gif = Screen(width, 1, 2);
    gif.ImageDescriptor(0, 0, width, 1, 0).Byte(2).Raw(data).Trailer();
    ExpectDecodedAsTheReference(gif.Bytes(), "a run of 45 for " + std::to_string(width) + " pixels");
    std::string problem;
    ReadImages(gif.Bytes(), &problem);
    EXPECT_EQ(problem, "") << "extra pixels are dropped, no problem: " << width;
  }
}

// Minimum code size 2: clear 4, end 5, first entry 6. After 1, 2 and 6
// ("1 2"; entry 7 = "2 1"; codes widen to 4 bits) code 9 lies beyond
// nextCode 8: it still yields the previous string plus its first byte, and
// entry 8 becomes that string. Code 9 itself is still not in the table, so
// whatever follows it ends the image, unless it is a clear code.
TEST(GifDecode, CodeAboveTheTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> after;  // codes after 9, with widths
    Bytes expected;
  };
  // The decoder places 1, then 2, then 1 2 for code 6, then for 9 the previous string with its
  // first byte, 1 2 1: seven pixels. The rest of the ten stay 0.
  const Bytes placed = {1, 2, 1, 2, 1, 2, 1};
  auto with = [&placed](Bytes tail) {
    Bytes all = placed;
    all.insert(all.end(), tail.begin(), tail.end());
    all.resize(10, 0);
    return all;
  };
  // After the clear code the width falls back to 3 bits and the table is empty, so 3 and 2 are
  // placed behind the seven. In the other cases the first code after 9 ends the image.
  const std::vector<Case> cases = {
      {"then a root code", {{3, 4}, {5, 4}}, with({})},
      {"then a table code", {{6, 4}, {5, 4}}, with({})},
      {"then the end code", {{5, 4}}, with({})},
      {"then a clear code", {{4, 4}, {3, 3}, {2, 3}, {5, 3}}, with({3, 2})},
  };
  for (const Case& c : cases) {
    testsupport::BitPacker bits;
    bits.Put(4, 3).Put(1, 3).Put(2, 3).Put(6, 3).Put(9, 4);
    for (auto [code, width] : c.after) bits.Put(static_cast<uint32_t>(code), width);
    GifBuilder gif = Screen(10, 1, 2);
    gif.ImageDescriptor(0, 0, 10, 1, 0).Byte(2).Raw(testsupport::SubBlocks(bits.Bytes())).Trailer();
    const ConvertRun run = RunConverter(gif.Bytes());
    ASSERT_EQ(run.images.size(), 1u) << c.name;
    EXPECT_EQ(run.images[0].Rect(0, 0, 10, 1), c.expected) << c.name;
  }
}

// A file of two images whose second is always intact, so each damage to the
// first can be seen not to spill over.
struct TwoImages {
  Bytes first = NonZeroNoise(16, 16, 11);
  Bytes second = NonZeroNoise(16, 16, 12);
  GifBuilder Begin() const { return Screen(4, 4, 4); }
  // Takes the builder by value, so the caller's stays as it was. The first image has to be added
  // between Begin and End.
  Bytes End(GifBuilder gif) const { return gif.Image(0, 0, 4, 4, second, Lzw(4)).Trailer().Bytes(); }
};

void ExpectSecondIntact(const ConvertRun& run, const TwoImages& t, const char* name) {
  ASSERT_EQ(run.images.size(), 2u) << name;
  EXPECT_EQ(run.images[1].Rect(0, 0, 4, 4), t.second) << name;
}

TEST(GifDecode, DamagedImageDataEndsOnlyThatImage) {
  const TwoImages t;
  using Codes = std::vector<std::pair<int, int>>;  // code, width
  struct Case {
    const char* name;
    int minCodeSize;
    Codes codes;
    Bytes expected;  // the first image's 16 pixels
  };
  const Bytes zero(16, 0);
  // With minimum code size 4 the roots are 0 to 15, clear is 16, end 17 and the first new entry
  // 18. In the fourth case 3 is placed, the clear empties the table and 18 is no root, so one
  // pixel remains. The bad minimum sizes 0, 1 and 12 draw nothing at all, yet their sub-blocks
  // must be passed over for the second image to be found.
  const std::vector<Case> cases = {
      {"first code not a root code", 4, {{16, 5}, {20, 5}, {3, 5}, {17, 5}}, zero},
      {"first code is the end code", 4, {{17, 5}, {3, 5}}, zero},
      {"two clear codes", 4, {{16, 5}, {16, 5}, {3, 5}, {17, 5}}, zero},
      {"non-root code after a clear",
       4,
       {{16, 5}, {3, 5}, {16, 5}, {18, 5}, {17, 5}},
       {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"no end code", 4, {{16, 5}, {3, 5}, {4, 5}}, {3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Eighteen pixels for a 16-pixel image: the extra two are dropped.
      {"too many pixels",
       4,
       {{16, 5}, {1, 5},  {2, 5},  {3, 5},  {4, 5},  {5, 5},  {6, 5}, {7, 5}, {8, 5}, {9, 5},
        {10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}, {15, 5}, {1, 5}, {2, 5}, {3, 5}, {17, 5}},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1}},
      {"minimum code size 1", 1, {{2, 2}, {1, 2}, {3, 2}}, zero},
      {"minimum code size 12", 12, {{4096, 13}, {1, 13}, {4097, 13}}, zero},
      {"minimum code size 0", 0, {{1, 1}, {0, 1}}, zero},
  };
  for (const Case& c : cases) {
    testsupport::BitPacker bits;
    for (auto [code, width] : c.codes) bits.Put(static_cast<uint32_t>(code), width);
    GifBuilder gif = t.Begin();
    gif.ImageDescriptor(0, 0, 4, 4, 0)
        .Byte(static_cast<uint8_t>(c.minCodeSize))
        .Raw(testsupport::SubBlocks(bits.Bytes()));
    const ConvertRun run = RunConverter(t.End(gif));
    ExpectSecondIntact(run, t, c.name);
    // A failed count in ExpectSecondIntact returns just from that helper, so the list can still be
    // empty here.
    if (!run.images.empty()) {
      EXPECT_EQ(run.images[0].Rect(0, 0, 4, 4), c.expected) << c.name;
    }
  }
}

TEST(GifDecode, ReaderGoesOnBehindTheTerminatorWhateverTheDataBytes) {
  const TwoImages t;
  Bytes data = testsupport::LzwEncode(t.first, LzwOptions{4, true, 0, true, true});
  // Bytes behind the end code that look like block introducers, in the same
  // sub-block and in one more.
  const Bytes trailing = {0x2C, 0x21, 0x3B, 0x00, 0x2C};
  data.insert(data.end(), trailing.begin(), trailing.end());
  // false leaves the terminator off, so that the sub-block added by hand still belongs to the
  // image; its last 0 is the terminator. 0x2C, 0x21 and 0x3B start an image, an extension and the
  // end of the file, and would be taken so if reading went on right behind the end code.
  Bytes blocks = testsupport::SubBlocks(data, 255, false);
  blocks.insert(blocks.end(), {3, 0x3B, 0x2C, 0x21, 0});
  GifBuilder gif = t.Begin();
  gif.ImageDescriptor(0, 0, 4, 4, 0).Byte(4).Raw(blocks);
  const ConvertRun run = RunConverter(t.End(gif));
  ExpectSecondIntact(run, t, "data after the end code");
  EXPECT_EQ(run.images[0].Rect(0, 0, 4, 4), t.first);
}

TEST(GifDecode, ExtensionsAreSkippedByTheirSubBlocks) {
  const TwoImages t;
  GifBuilder gif = t.Begin();
  // The length is given because the text would otherwise end at its inner zero; 51 counts 50
  // characters and the literal's closing zero. To a reader that scans instead of skipping by
  // length, the zero, the comma (0x2C) and the semicolon (0x3B) would look like a terminator, an
  // image and the trailer.
  gif.Comment(std::string("a zero \0 then an image separator , and a trailer ;", 51));
  gif.Comment("");
  // 255 bytes are the largest sub-block a length byte can state.
  gif.Application("NETSCAPE", "2.0", {{1, 0, 0}, {0x2C, 0x3B, 0x21}, Bytes(255, 0x2C)});
  gif.Extension(0x01, {Bytes(12, 0x21), Bytes(4, 0x3B)});  // plain text
  gif.Extension(0x77, {{0x2C}});                           // unknown label
  gif.Image(0, 0, 4, 4, t.first, Lzw(4));
  const ConvertRun run = RunConverter(t.End(gif));
  ExpectSecondIntact(run, t, "extensions");
  EXPECT_EQ(run.images[0].Rect(0, 0, 4, 4), t.first);
}

TEST(GifDecode, StrayBytesBetweenBlocksAreIgnored) {
  const TwoImages t;
  GifBuilder gif = t.Begin();
  // None of these starts a block; 0x2B and 0x3A lie just below the image separator 0x2C and the
  // trailer 0x3B.
  gif.Raw({0x00, 0x01, 0xFF, 0x2B, 0x3A});
  gif.Image(0, 0, 4, 4, t.first, Lzw(4)).Raw({0x99, 0x00});
  const ConvertRun run = RunConverter(t.End(gif));
  ExpectSecondIntact(run, t, "stray bytes");
}

TEST(GifReader, GraphicControlAccumulatesBeforeOneImage) {
  GifBuilder gif = Screen(4, 4, 4);
  // The arguments are disposal, delay and transparent index, -1 for none. The indices collect,
  // while delay and disposal are taken from the last block.
  gif.GraphicControl(1, 30, 5).GraphicControl(2, 70, 9).GraphicControl(3, 80, -1);
  gif.Image(0, 0, 4, 4, Bytes(16, 1), Lzw(4));
  gif.Image(0, 0, 4, 4, Bytes(16, 1), Lzw(4)).Trailer();
  const ConvertRun run = RunConverter(gif.Bytes());
  ASSERT_EQ(run.images.size(), 2u);
  EXPECT_EQ(run.images[0].transparent, (Bytes{5, 9}));
  EXPECT_EQ(run.images[0].delay, 80);
  EXPECT_EQ(run.images[0].disposal, 3);
  // Consumed by the image: the next one starts afresh.
  EXPECT_TRUE(run.images[1].transparent.empty());
  EXPECT_EQ(run.images[1].delay, 0);
  EXPECT_EQ(run.images[1].disposal, 0);
}

TEST(GifReader, TransparentListKeepsTheFirst256) {
  GifBuilder gif = Screen(2, 2, 8);
  // Blocks 257 to 300 repeat indices 0 to 43 and must be dropped; had the last 256 been kept, the
  // list would begin with 44.
  for (int i = 0; i < 300; ++i) gif.GraphicControl(0, 0, i % 256);
  gif.Image(0, 0, 2, 2, Bytes(4, 1), Lzw(8)).Trailer();
  const ConvertRun run = RunConverter(gif.Bytes());
  ASSERT_EQ(run.images.size(), 1u);
  ASSERT_EQ(run.images[0].transparent.size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(run.images[0].transparent[i], i);
}

// A local table applies to its own image only: the next image without one
// is drawn with the global table again, or with the single zero entry when
// the file has none.
TEST(GifReader, LocalTableAppliesToItsImageOnly) {
  ImageOptions local = Lzw(3);
  local.localBits = 3;
  local.localColors = {0xA00001, 0xA00002, 0xA00003, 0xA00004, 0xA00005, 0xA00006, 0xA00007, 0xA00008};
  const Bytes global = {0x11, 0x11, 0x11, 0x22, 0x22, 0x22};
  struct Case {
    const char* name;
    int globalBits;
    std::vector<int> colorBits;  // per image
  };
  // With no global table the first and third images fall back to 0 bits, a table of 2^0 = 1 entry,
  // which is zero. Their minimum code sizes differ from that, which shows that colorBits comes
  // from the table and not from the image data.
  for (const Case& c : {Case{"global table", 1, {1, 3, 1}}, Case{"no global table", 0, {0, 3, 0}}}) {
    GifBuilder gif;
    gif.Header().Screen(2, 2, c.globalBits);
    if (c.globalBits != 0) gif.ColorTable({0x111111, 0x222222}, 1);
    gif.Image(0, 0, 2, 2, Bytes(4, 1), Lzw(2));
    gif.Image(0, 0, 2, 2, Bytes(4, 1), local);
    gif.Image(0, 0, 2, 2, Bytes(4, 1), Lzw(3)).Trailer();
    const ConvertRun run = RunConverter(gif.Bytes());
    ASSERT_EQ(run.images.size(), 3u) << c.name;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(run.images[i].colorBits, c.colorBits[i]) << c.name << ", image " << i;
    EXPECT_EQ(Bytes(run.images[1].colorTable.begin(), run.images[1].colorTable.begin() + 6),
              (Bytes{0xA0, 0x00, 0x01, 0xA0, 0x00, 0x02}))
        << c.name;
    const Bytes expected = c.globalBits != 0 ? global : Bytes(6, 0);
    for (size_t i : {size_t{0}, size_t{2}}) {
      EXPECT_EQ(Bytes(run.images[i].colorTable.begin(), run.images[i].colorTable.begin() + 6), expected)
          << c.name << ", image " << i;
      // Past its size the table is zero (what indices beyond it show).
      EXPECT_EQ(Bytes(run.images[i].colorTable.begin() + 6, run.images[i].colorTable.end()), Bytes(762, 0))
          << c.name << ", image " << i;
    }
  }
}

TEST(GifReader, GeometryGuardComparesLeftWithWidthAndHeightWithHeight) {
  // left 10 on a 10-wide screen passes and 11 does not; a height of 7 on 6 rows does not either.
  // top 60000 and width 40 pass, since the guard looks at neither.
  struct Case {
    int left, top, width, height;
    bool passes;
  };
  // Screen 10 x 6.
  for (const Case& c : {Case{10, 0, 3, 2, true},
                        {11, 0, 1, 1, false},
                        {0, 0, 10, 6, true},
                        {0, 0, 2, 7, false},
                        {0, 60000, 2, 6, true},
                        {9, 5, 40, 6, true}}) {
    GifBuilder gif = Screen(10, 6, 4);
    gif.Image(c.left, c.top, c.width, c.height, NonZeroNoise(size_t(c.width) * c.height, 16, 13), Lzw(4));
    gif.Image(0, 0, 1, 1, {1}, Lzw(4)).Trailer();
    const ConvertRun run = RunConverter(gif.Bytes());
    // A failed guard ends the file: the image after it is not read either.
    EXPECT_EQ(run.images.size(), c.passes ? 2u : 0u) << c.left << "," << c.top << " " << c.width << "x" << c.height;
  }
}

TEST(GifDecode, ImageReachingPastTheScreenIsClipped) {
  const Bytes pixels = NonZeroNoise(6 * 3, 16, 14);
  // File rows come as 0, 2, 1. Row 2 falls on y = 4, below the screen, but its pixels must still
  // be used up, or row 1 would get them.
  ImageOptions o = Lzw(4);
  o.interlaced = true;
  const ConvertRun run = RunConverter(Screen(8, 4, 4).Image(4, 2, 6, 3, pixels, o).Trailer().Bytes());
  ASSERT_EQ(run.images.size(), 1u);
  const DecodedImage& image = run.images[0];
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 4 && y >= 2;
      EXPECT_EQ(image.At(x, y), inside ? pixels[(y - 2) * 6 + (x - 4)] : 0) << x << "," << y;
    }
  }
}

TEST(GifDecode, EveryImageStartsOnAClearScreen) {
  GifBuilder gif = Screen(6, 6, 4);
  // Fills the whole screen with 7, so a pixel carried over to the second image would show around
  // its four 9s.
  gif.Image(0, 0, 6, 6, Bytes(36, 7), Lzw(4));
  gif.Image(2, 2, 2, 2, Bytes(4, 9), Lzw(4)).Trailer();
  const ConvertRun run = RunConverter(gif.Bytes());
  ASSERT_EQ(run.images.size(), 2u);
  Bytes expected(36, 0);
  for (int y = 2; y < 4; ++y)
    for (int x = 2; x < 4; ++x) expected[y * 6 + x] = 9;
  EXPECT_EQ(run.images[1].Rect(0, 0, 6, 6), expected);
}

TEST(GifReader, ScreenAbove2To28PixelsEndsAtTheFirstImage) {
  GifBuilder big;
  big.Header().Screen(16385, 16384, 1).ColorTable({0x102030, 0x405060}, 1);
  big.Image(0, 0, 1, 1, {1}, Lzw(2)).Trailer();
  ConvertRun run = RunConverter(big.Bytes(), [](ConvertRequest& r) { r.switches.background = true; });
  EXPECT_TRUE(run.images.empty());
  EXPECT_EQ(run.body, (Bytes{0x43, 0x02, 0x10, 0x20, 0x30, 0x00, 0x00})) << "only the background tag";

  GifBuilder limit;
  limit.Header().Screen(16384, 16384, 1).ColorTable({}, 1);
  limit.Image(16383, 16383, 1, 1, {1}, Lzw(2)).Trailer();
  run = RunConverter(limit.Bytes());
  ASSERT_EQ(run.images.size(), 1u);
  EXPECT_EQ(run.images[0].At(16383, 16383), 1);
}

TEST(GifReader, HeaderVariants) {
  struct Case {
    const char* name;
    Bytes prefix;
    size_t images;
  };
  // Begins at the screen descriptor, with no signature, since each case puts its own six bytes in
  // front.
  const Bytes rest = [] {
    GifBuilder gif;
    gif.Screen(2, 2, 1).ColorTable({}, 1).Image(0, 0, 2, 2, {1, 1, 1, 1}, Lzw(2)).Trailer();
    return gif.Bytes();
  }();
  for (const Case& c : {Case{"89a", {'G', 'I', 'F', '8', '9', 'a'}, 1},
                        {"87a", {'G', 'I', 'F', '8', '7', 'a'}, 1},
                        {"odd version", {'G', 'I', 'F', 'x', 'y', 'z'}, 1},
                        {"not a GIF", {'G', 'I', 'X', '8', '9', 'a'}, 0},
                        {"lower case", {'g', 'i', 'f', '8', '9', 'a'}, 0}}) {
    Bytes gif = c.prefix;
    gif.insert(gif.end(), rest.begin(), rest.end());
    EXPECT_EQ(RunConverter(gif).images.size(), c.images) << c.name;
  }
  // Input shorter than the signature gives no output at all.
  EXPECT_TRUE(RunConverter({}).body.empty());
  EXPECT_TRUE(RunConverter({'G', 'I'}).body.empty());
}

TEST(GifReader, BackgroundTagFromTheGlobalTable) {
  GifBuilder gif;
  gif.Header().Screen(2, 2, 2, 2).ColorTable({0x000001, 0x000002, 0xFF8000, 0x000004}, 2);
  gif.Image(0, 0, 2, 2, {1, 1, 1, 1}, Lzw(2)).Trailer();
  ConvertRun run = RunConverter(gif.Bytes(), [](ConvertRequest& r) { r.switches.background = true; });
  ASSERT_GE(run.body.size(), 5u);
  EXPECT_EQ(Bytes(run.body.begin(), run.body.begin() + 5), (Bytes{0x43, 0x02, 0xFF, 0x80, 0x00}));
  run = RunConverter(gif.Bytes());
  EXPECT_NE(run.body[0], 0x43) << "no background tag without the option";

  // No global table: no background tag, and a 1-colour image of the zeroed table.
  GifBuilder bare;
  bare.Header().Screen(2, 2, 0, 1).Image(0, 0, 2, 2, {0, 0, 0, 0}, Lzw(2)).Trailer();
  run = RunConverter(bare.Bytes(), [](ConvertRequest& r) { r.switches.background = true; });
  ASSERT_EQ(run.images.size(), 1u);
  EXPECT_EQ(run.images[0].colorBits, 0);
  EXPECT_NE(run.body[0], 0x43);
}

TEST(GifReader, MissingTrailerKeepsEveryCompleteImage) {
  GifBuilder gif = Screen(3, 3, 2);
  for (int i = 0; i < 3; ++i) gif.Image(0, 0, 3, 3, Bytes(9, static_cast<uint8_t>(i + 1)), Lzw(2));
  const ConvertRun run = RunConverter(gif.Bytes());
  EXPECT_EQ(run.images.size(), 3u);
  EXPECT_EQ(run.facts.frames, 3);
}

TEST(GifReader, TruncationAnywhereEndsCleanly) {
  // Cut a two-image file at every length: the decoded count never goes down
  // as the cut moves on, and each known region ends as it should.
  GifBuilder gif;
  gif.Header().Screen(4, 4, 2).ColorTable({0x010203, 0x040506, 0x070809, 0x0A0B0C}, 2);
  const size_t globalEnd = gif.Size();
  gif.GraphicControl(0, 10, -1).Image(0, 0, 4, 4, NonZeroNoise(16, 4, 15), Lzw(2));
  const size_t secondStart = gif.Size();
  gif.Image(0, 0, 4, 4, NonZeroNoise(16, 4, 16), Lzw(2)).Trailer();
  const Bytes full = gif.Bytes();
  size_t previous = 0;
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    const Bytes part(full.begin(), full.begin() + cut);
    const ConvertRun run = RunConverter(part, [](ConvertRequest& r) { r.switches.background = true; });
    EXPECT_GE(run.images.size(), previous) << "cut at " << cut;
    previous = run.images.size();
    const bool hasBackground = !run.body.empty() && run.body[0] == 0x43;
    EXPECT_EQ(hasBackground, cut >= globalEnd) << "cut at " << cut;
    // Inside the second descriptor (10 bytes) no second image; once its data
    // has begun, it is converted from what was read.
    if (cut > secondStart && cut < secondStart + 10) {
      EXPECT_EQ(run.images.size(), 1u) << "cut at " << cut;
    }
    if (cut > secondStart + 10) {
      EXPECT_EQ(run.images.size(), 2u) << "cut at " << cut;
    }
  }
  EXPECT_EQ(previous, 2u);
}

TEST(GifDecode, TruncatedDataKeepsEveryCompleteCode) {
  // A clear after every code keeps each data code one pixel wide and 9 bits,
  // so the pixels decoded from n bytes are the data codes wholly inside them.
  const Bytes pixels = NonZeroNoise(64, 256, 17);
  // Data codes and clears take turns, so no code grows past 9 bits. All of it is under 150 bytes,
  // so one length byte can state each cut.
  const LzwOptions lzw{8, true, 1, true, true};
  const std::vector<testsupport::LzwCode> codes = testsupport::LzwEncodeCodes(pixels, lzw);
  const Bytes data = testsupport::Pack(codes);
  for (size_t bytes = 1; bytes < data.size(); bytes += 3) {
    GifBuilder gif = Screen(8, 8);
    gif.ImageDescriptor(0, 0, 8, 8, 0).Byte(8).Raw({static_cast<uint8_t>(bytes)});
    // No terminator follows: the file stops with the sub-block.
    gif.Raw(Bytes(data.begin(), data.begin() + bytes));
    size_t complete = 0, bitEnd = 0;
    for (const auto& code : codes) {
      bitEnd += code.width;
      // Codes from 256 up are clear and end. With 4 bytes, 32 bits hold a clear, one data code and
      // a clear (27 bits), so one pixel is expected.
      if (bitEnd <= bytes * 8 && code.code < 256) ++complete;
    }
    const ConvertRun run = RunConverter(gif.Bytes());
    ASSERT_EQ(run.images.size(), 1u);
    const Bytes decoded = run.images[0].Rect(0, 0, 8, 8);
    Bytes expected(pixels.begin(), pixels.begin() + complete);
    expected.resize(64, 0);
    EXPECT_EQ(decoded, expected) << bytes << " data bytes";
  }
}

}  // namespace

namespace {

// What the converter reports of a file: the first problem met, numbered by
// image where an image is concerned; nothing for what it handles in full.
TEST(GifReader, InputProblemsOfTheFile) {
  const Bytes good = NonZeroNoise(16, 16, 5);
  auto image = [&good](GifBuilder gif) {
    gif.Image(0, 0, 4, 4, good, Lzw(4));
    return gif;
  };
  auto cut = [](GifBuilder gif, size_t drop) {
    Bytes bytes = gif.Bytes();
    bytes.resize(bytes.size() - drop);
    return bytes;
  };
  testsupport::BitPacker badFirst;
  badFirst.Put(16, 5).Put(20, 5).Put(17, 5);
  testsupport::BitPacker early;
  early.Put(16, 5).Put(3, 5).Put(17, 5);
  struct Case {
    const char* name;
    Bytes gif;
    std::string problem;
    std::function<void(ConvertRequest&)> configure;
  };
  GifBuilder twoImages = image(image(Screen(4, 4, 4)));
  GifBuilder withExtension = image(Screen(4, 4, 4)).Comment("a comment");
  GifBuilder badData = image(Screen(4, 4, 4));
  badData.ImageDescriptor(0, 0, 4, 4, 0).Byte(4).Raw(testsupport::SubBlocks(badFirst.Bytes()));
  badData = image(badData);
  badData.ImageDescriptor(0, 0, 4, 4, 0).Byte(4).Raw(testsupport::SubBlocks(early.Bytes()));
  ImageOptions noEnd = Lzw(4);
  noEnd.lzw.endCode = false;
  GifBuilder allPixels = Screen(4, 4, 4);
  allPixels.Image(0, 0, 4, 4, good, noEnd).Raw({0x00, 0x99});
  GifBuilder pastTable = Screen(4, 4, 1);
  pastTable.Image(0, 0, 4, 4, good, Lzw(4));
  GifBuilder right = image(Screen(30, 10, 4));
  right.Image(31, 0, 1, 1, {1}, Lzw(4));
  GifBuilder tall = Screen(30, 10, 4);
  tall.Image(0, 0, 1, 11, Bytes(11, 1), Lzw(4));
  GifBuilder huge = Screen(20000, 20000, 4);
  huge.Image(0, 0, 1, 1, {1}, Lzw(4));
  const std::vector<Case> cases = {
      {"complete", image(Screen(4, 4, 4)).Trailer().Bytes(), "", nullptr},
      {"no trailer", image(Screen(4, 4, 4)).Bytes(), "", nullptr},
      {"stray bytes between blocks", image(GifBuilder(Screen(4, 4, 4)).Raw({0x00, 0x42, 0xFF})).Trailer().Bytes(), "", nullptr},
      {"every pixel but no end code", allPixels.Trailer().Bytes(), "", nullptr},
      {"indices past the colour table", pastTable.Trailer().Bytes(), "", nullptr},
      {"not a GIF", Bytes{'G', 'I', 'X', '8', '9', 'a'}, "not a GIF file", nullptr},
      {"empty file", Bytes{}, "not a GIF file", nullptr},
      {"cut off in the header", Bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4}, "the file is cut off in its header", nullptr},
      {"cut off in the colour table", cut(Screen(4, 4, 4), 5), "the file is cut off in its colour table", nullptr},
      {"cut off in an extension", cut(withExtension, 3), "the file is cut off in an extension", nullptr},
      {"cut off in a descriptor", image(Screen(4, 4, 4)).Byte(0x2C).U16(0).U16(0).Bytes(), "the file is cut off in image 2",
       nullptr},
      {"cut off in image 2", cut(twoImages, 4), "the file is cut off in image 2", nullptr},
      {"damaged data, first of two", badData.Trailer().Bytes(), "image 2: its data ends before all its pixels are placed",
       nullptr},
      {"left of the screen's edge", right.Trailer().Bytes(),
       "image 2: it begins right of the screen (left 31, screen width 30)", nullptr},
      {"taller than the screen", tall.Trailer().Bytes(), "image 1: it is taller than the screen (height 11, screen height 10)",
       nullptr},
      {"screen past 2^28 pixels", huge.Trailer().Bytes(),
       "image 1: its screen of 20000 x 20000 pixels is larger than 2^28 pixels", nullptr},
      {"pixel budget", twoImages.Trailer().Bytes(), "image 2: the file's images cover more than 20 pixels",
       [](ConvertRequest& r) { r.pixelBudget = 20; }},
      {"bitmap not compressed", twoImages.Trailer().Bytes(), "image 1: its bitmap could not be compressed",
       [](ConvertRequest& r) { r.testBounds.compressionLevel = 42; }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunConverter(c.gif, c.configure).problem, c.problem) << c.name;
  }
  // The 32768th image meets the character id limit.
  GifBuilder many = Screen(1, 1, 1);
  for (int i = 0; i < 32768; ++i) many.Image(0, 0, 1, 1, {1}, Lzw(2));
  EXPECT_EQ(RunConverter(many.Trailer().Bytes()).problem, "image 32768: more than 32767 images");
}

}  // namespace
