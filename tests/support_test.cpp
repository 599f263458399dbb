// Checks the test-support code itself where a fault would make the product
// tests pass or fail for the wrong reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <csignal>
#include <random>

#include "support/Files.h"
#include "support/GifBuilder.h"
#include "support/Process.h"
#include "support/SwfReader.h"

using namespace testsupport;

namespace {

// Deliberately naive decoder (whole strings in the table) to judge the
// encoder against.
struct RefDecoded {
  std::vector<uint8_t> pixels;
  std::string error;
  bool sawEnd = false;
  size_t bytesAfterEnd = 0;
  int clears = 0;
  int kwkwk = 0;  // codes equal to the next free entry
  bool reachedFull = false;
  int codesWhileFull = 0;
};

// Reads codes least significant bit first and rebuilds the decoder's table alongside, counting the
// events the tests assert on. It stops at the end code, at a code beyond the next free entry
// (error is then set), when fewer than width bits remain, or once maxPixels is reached. maxPixels
// is checked between codes only, so the last string may run past it.
RefDecoded RefDecode(const std::vector<uint8_t>& data, int minCodeSize, size_t maxPixels = SIZE_MAX) {
  RefDecoded d;
  const size_t clear = size_t{1} << minCodeSize;
  std::vector<std::vector<uint8_t>> table;
  int width = 0;
  long prev = -1;
  // The two empty slots keep indexes clear and clear + 1 reserved, so the first learned string
  // lands at clear + 2. For minCodeSize 2 that is entry 6, and codes start 3 bits wide. prev = -1
  // marks that the next code has no predecessor and so adds no entry.
  auto reset = [&]() {
    table.assign(clear + 2, {});
    for (size_t i = 0; i < clear; ++i) table[i] = {static_cast<uint8_t>(i)};
    width = minCodeSize + 1;
    prev = -1;
  };
  // Starting from a reset table lets a stream without a leading clear code decode as well.
  reset();
  size_t bit = 0;
  while (d.pixels.size() < maxPixels && bit + static_cast<size_t>(width) <= data.size() * 8) {
    size_t code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= static_cast<size_t>((data[bit / 8] >> (bit % 8)) & 1) << i;
    if (code == clear) {
      ++d.clears;
      reset();
      continue;
    }
    if (code == clear + 1) {
      d.sawEnd = true;
      // Rounds up to the byte holding the end code's last bit, so padding bits inside that byte do
      // not count as leftover data.
      d.bytesAfterEnd = data.size() - (bit + 7) / 8;
      break;
    }
    std::vector<uint8_t> entry;
    if (code < table.size()) {
      entry = table[code];
    } else if (code == table.size() && prev >= 0) {
      // The code names the entry it is itself about to create, which can only be the previous
      // string plus that string's first pixel. The push_back below stores the same string at this
      // index, so it is valid as prev for the next code. A full table cannot get here, because
      // 12-bit codes stop at 4095.
      entry = table[static_cast<size_t>(prev)];
      entry.push_back(entry[0]);
      ++d.kwkwk;
    } else {
      d.error = "code " + std::to_string(code) + " beyond next free " + std::to_string(table.size());
      break;
    }
    d.pixels.insert(d.pixels.end(), entry.begin(), entry.end());
    // The first code after a reset only sets prev. Later codes add the previous string extended by
    // the first pixel of the current one, as long as there is room.
    if (prev >= 0) {
      if (table.size() < 4096) {
        std::vector<uint8_t> added = table[static_cast<size_t>(prev)];
        added.push_back(entry[0]);
        table.push_back(added);
        // The width grows as soon as the next free index needs another bit. With minCodeSize 2 the
        // table starts at 6 entries; two additions make 8 = 1 << 3, so the next code is read as 4
        // bits. At 12 bits the width stays put and the table is frozen until a clear.
        if (table.size() == (size_t{1} << width) && width < 12) ++width;
      } else {
        // Counts codes that arrive after the one that filled the table, so an encoder that clears
        // at once leaves this at 0.
        ++d.codesWhileFull;
      }
    }
    if (table.size() == 4096) d.reachedFull = true;
    prev = static_cast<long>(code);
  }
  return d;
}

// The mask keeps values below 1 << bits, so they are valid pixels for that code size. The C++
// standard fixes the output of mt19937 for a given seed, so a failure repeats exactly.
std::vector<uint8_t> Noise(size_t n, int bits, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& x : v) x = static_cast<uint8_t>(rng() & ((1u << bits) - 1));
  return v;
}

// Runs of random length and value, the shape of typical artwork.
std::vector<uint8_t> Runs(size_t n, int bits, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v;
  while (v.size() < n) {
    const uint8_t value = static_cast<uint8_t>(rng() & ((1u << bits) - 1));
    // Run lengths are 1 to 40, with the last one cut so the result holds exactly n pixels.
    // Neighbouring runs may draw the same value and merge.
    v.insert(v.end(), std::min<size_t>(1 + rng() % 40, n - v.size()), value);
  }
  return v;
}

// Expects an end code in the last byte of the stream, so o must leave endCode on. CanOmitEndCode
// covers the other case.
void ExpectRoundTrip(const std::vector<uint8_t>& pixels, const LzwOptions& o, const std::string& what) {
  const RefDecoded d = RefDecode(LzwEncode(pixels, o), o.minCodeSize);
  EXPECT_EQ(d.error, "") << what;
  EXPECT_TRUE(d.sawEnd) << what;
  EXPECT_EQ(d.bytesAfterEnd, 0u) << what;
  // Comparing inside EXPECT_TRUE makes a failure report the two sizes rather than print both
  // vectors.
  EXPECT_TRUE(d.pixels == pixels) << what << ": decoded " << d.pixels.size() << " of " << pixels.size();
}

// Gathers the data bytes of a sub-block chain starting at pos; pos ends
// just past the terminator.
std::vector<uint8_t> Unblock(const std::vector<uint8_t>& bytes, size_t& pos) {
  std::vector<uint8_t> data;
  while (pos < bytes.size() && bytes[pos] != 0) {
    const size_t n = bytes[pos++];
    // The end of the copy is clipped to the input, so a block whose length byte promises more than
    // is there yields what remains. pos still moves by the full n, which ends the loop.
    data.insert(data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                bytes.begin() + static_cast<std::ptrdiff_t>(std::min(pos + n, bytes.size())));
    pos += n;
  }
  // Steps over the terminator. If the chain had none, pos ends beyond bytes.size(), so a caller
  // that compares the two notices.
  ++pos;
  return data;
}

std::vector<uint8_t> Tag(int code, const std::vector<uint8_t>& body, bool longForm = false) {
  std::vector<uint8_t> out;
  // A length field of 63 means that a 4-byte length follows, so a body of 63 bytes or more needs
  // the long form and a shorter one may ask for it. An empty ShowFrame with longForm gives 7F 00
  // and then four zero bytes.
  const int len = longForm || body.size() >= 63 ? 63 : static_cast<int>(body.size());
  const int head = (code << 6) | len;
  out.push_back(static_cast<uint8_t>(head));
  out.push_back(static_cast<uint8_t>(head >> 8));
  if (len == 63)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The 20-byte movie's header with a new frame count, the tags, and the
// real file length.
std::vector<uint8_t> Movie(int frames, const std::vector<std::vector<uint8_t>>& tags) {
  // Frames go into the low byte of the count and the high byte is fixed at 0, so only 0 to 255 can
  // be expressed. Bytes 4 to 7 hold the file length and stay 0 until the tags are in.
  std::vector<uint8_t> m = {
      0x46, 0x57, 0x53, 0x02, 0, 0, 0, 0, 0x50, 0x00, 0xB4, 0x00, 0x0B, 0x40, 0x00, 0x0A, static_cast<uint8_t>(frames),
      0};
  for (const auto& t : tags) m.insert(m.end(), t.begin(), t.end());
  // Has to come after the tags are appended, since the length covers the whole file. It is stored
  // low byte first.
  for (int i = 0; i < 4; ++i) m[4 + i] = static_cast<uint8_t>(m.size() >> (8 * i));
  return m;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
  // compressBound gives the worst case for the buffer. compress then overwrites size with the real
  // length, and out is cut down to it.
  uLongf size = compressBound(raw.size());
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress(out.data(), &size, raw.data(), raw.size()), Z_OK);
  out.resize(size);
  return out;
}

// DefineBitsLossless(2) body: palette entries as 0xRRGGBB(AA) bytes given
// raw, rows already padded.
std::vector<uint8_t> LosslessBody(uint16_t id, int w, int h, int colors, const std::vector<uint8_t>& raw) {
  // Layout: id, format 3, width, height, then the colour count less one, with 16-bit values low
  // byte first. Storing colors - 1 lets 256 colours fit in one byte, so colors must be 1 to 256.
  std::vector<uint8_t> body = {static_cast<uint8_t>(id),     static_cast<uint8_t>(id >> 8),   3,
                               static_cast<uint8_t>(w),      static_cast<uint8_t>(w >> 8),    static_cast<uint8_t>(h),
                               static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(colors - 1)};
  const std::vector<uint8_t> z = Deflate(raw);
  body.insert(body.end(), z.begin(), z.end());
  return body;
}

// Eighteen header bytes followed by an End tag, 20 (0x14) in all. The frame rectangle starts at
// 0x50, whose top five bits 01010 give 10 bits per value; 5 + 4 * 10 = 45 bits round up to 6
// bytes.
const std::vector<uint8_t> kMinimalMovie = {0x46, 0x57, 0x53, 0x02, 0x14, 0x00, 0x00, 0x00, 0x50, 0x00,
                                            0xB4, 0x00, 0x0B, 0x40, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00};

// A complete tag with its header: 0x00A6 is code 2 with length 38. It defines shape 2, a 2000 x
// 1000 rectangle filled with bitmap 1 at scale 20, which matches the 100 x 50 bitmap built in
// CheckMovieFollowsDefinitionsAndDepths.
const std::vector<uint8_t> kShapeTag = {0xA6, 0x00, 0x02, 0x00, 0x60, 0x00, 0x3E, 0x80, 0x00, 0x1F,
                                        0x40, 0x01, 0x41, 0x01, 0x00, 0xD9, 0x40, 0x00, 0x05, 0x00,
                                        0x00, 0x00, 0x00, 0x20, 0x15, 0x8F, 0xA0, 0x7D, 0x0F, 0x44,
                                        0x18, 0x72, 0xC1, 0x8E, 0x87, 0xD0, 0xE5, 0x7D, 0x00, 0x00};

// For short-form tags only: it drops two header bytes and takes length from what is left, not from
// the header's own length field.
SwfTag TagOf(const std::vector<uint8_t>& bytes) {
  SwfTag t;
  t.code = (bytes[0] | (bytes[1] << 8)) >> 6;
  t.body.assign(bytes.begin() + 2, bytes.end());
  t.length = static_cast<uint32_t>(t.body.size());
  return t;
}

}  // namespace

TEST(LzwEncoder, PacksLeastSignificantBitFirstWithDecoderWidths) {
  BitPacker p;
  p.Put(1, 3).Put(2, 3).Put(7, 3);
  // 1 + (2 << 3) + (7 << 6) = 465 = 0x1D1, stored low byte first. The ninth bit spills into a
  // second byte.
  EXPECT_EQ(p.Bytes(), (std::vector<uint8_t>{0xD1, 0x01}));
  EXPECT_EQ(p.BitCount(), 9u);

  // Worked by hand: clear, 0, then the KwKwK code 6, then 0 (the decoder's
  // table reaches 8 here, so the end code is 4 bits wide).
  LzwOptions o;
  o.minCodeSize = 2;
  const auto codes = LzwEncodeCodes({0, 0, 0, 0}, o);
  std::vector<std::pair<int, int>> got;
  for (const auto& c : codes) got.emplace_back(c.code, c.width);
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{4, 3}, {0, 3}, {6, 3}, {0, 3}, {5, 4}}));
  // The first four codes fill 12 bits with 4 + (6 << 6) = 0x184. The end code 5 goes in at bit 12,
  // making 0x5184.
  EXPECT_EQ(LzwEncode({0, 0, 0, 0}, o), (std::vector<uint8_t>{0x84, 0x51}));
}

TEST(LzwEncoder, RoundTripsAcrossCodeSizesAndClearPatterns) {
  for (int bits = 2; bits <= 8; ++bits) {
    for (int clearAfter : {0, 1, 7, 300}) {
      for (bool leading : {true, false}) {
        LzwOptions o;
        o.minCodeSize = bits;
        o.clearAfter = clearAfter;
        o.leadingClear = leading;
        const std::string what =
            "bits " + std::to_string(bits) + " clearAfter " + std::to_string(clearAfter) + (leading ? " leading" : "");
        ExpectRoundTrip(Noise(3000, bits, 10u + static_cast<unsigned>(bits)), o, what + " noise");
        ExpectRoundTrip(Runs(3000, bits, 20u + static_cast<unsigned>(bits)), o, what + " runs");
        ExpectRoundTrip({}, o, what + " empty");
        // Pixel value 1 is valid at each code size tried, down to 2 bits.
        ExpectRoundTrip({1}, o, what + " single");
      }
    }
  }
}

TEST(LzwEncoder, LongRunUsesKwKwKCodes) {
  for (int bits : {2, 5, 8}) {
    LzwOptions o;
    o.minCodeSize = bits;
    // Value 3 is the highest that fits the 2-bit case. A greedy encoder covers such a run with
    // strings of 1, 2, 3 and more pixels, each one the entry the decoder is about to add. Lengths
    // 1 to 199 already sum to 19900, so far more than 10 of these codes are expected.
    const std::vector<uint8_t> run(20000, 3);
    const RefDecoded d = RefDecode(LzwEncode(run, o), bits);
    EXPECT_GT(d.kwkwk, 10) << bits;
    EXPECT_TRUE(d.pixels == run) << bits;
    EXPECT_TRUE(d.sawEnd) << bits;
  }
}

TEST(LzwEncoder, ClearsWhenTableFills) {
  const std::vector<uint8_t> noise = Noise(20000, 8, 7);
  // The decoder is told 8, so this relies on 8 being the default minCodeSize.
  const RefDecoded d = RefDecode(LzwEncode(noise, LzwOptions()), 8);
  EXPECT_TRUE(d.reachedFull);
  // One clear opens the stream, so a second one shows that the table was reset on filling up. From
  // 258 entries it takes 3838 additions to reach 4096, and 20000 noise pixels supply enough codes
  // for that.
  EXPECT_GT(d.clears, 1);
  EXPECT_EQ(d.codesWhileFull, 0);
  EXPECT_TRUE(d.pixels == noise);
}

TEST(LzwEncoder, DeferredClearKeepsFullTable) {
  for (int bits : {4, 8}) {
    LzwOptions o;
    o.minCodeSize = bits;
    o.clearWhenFull = false;
    // With 16 colours strings repeat sooner and a code covers more pixels, so the 4-bit case needs
    // more input to fill the table and still leave over 100 codes afterwards.
    const std::vector<uint8_t> noise = Noise(bits == 8 ? 20000 : 40000, bits, 9);
    const RefDecoded d = RefDecode(LzwEncode(noise, o), bits);
    EXPECT_EQ(d.error, "");
    EXPECT_TRUE(d.reachedFull) << bits;
    // The single clear is the leading one; another would mean that the full table had been
    // dropped.
    EXPECT_EQ(d.clears, 1) << bits;
    EXPECT_GT(d.codesWhileFull, 100) << bits;
    EXPECT_TRUE(d.sawEnd);
    EXPECT_TRUE(d.pixels == noise) << bits;
  }
}

TEST(LzwEncoder, CanOmitEndCode) {
  LzwOptions o;
  o.minCodeSize = 3;
  o.endCode = false;
  const std::vector<uint8_t> pixels = Runs(500, 3, 4);
  // Without an end code the decoder could take the padding bits of the last byte for one more
  // code. Passing the pixel count stops it in time.
  const RefDecoded d = RefDecode(LzwEncode(pixels, o), 3, pixels.size());
  EXPECT_FALSE(d.sawEnd);
  EXPECT_TRUE(d.pixels == pixels);
  const auto codes = LzwEncodeCodes(pixels, o);
  // 9 is the end code for minCodeSize 3: (1 << 3) + 1.
  EXPECT_NE(codes.back().code, 9);
}

TEST(GifBuilder, SubBlocksSplitAndTerminate) {
  for (size_t size : {0, 1, 9, 10, 11, 254, 255, 256, 600}) {
    for (size_t blockSize : {1, 10, 255}) {
      const std::vector<uint8_t> data = Noise(size, 8, static_cast<unsigned>(size));
      const std::vector<uint8_t> blocks = SubBlocks(data, blockSize);
      std::vector<size_t> lengths;
      size_t pos = 0;
      while (pos < blocks.size() && blocks[pos] != 0) {
        // Walks the chain by its length bytes alone. An empty input must give just the terminator,
        // so lengths stays empty.
        lengths.push_back(blocks[pos]);
        pos += 1 + blocks[pos];
      }
      const std::string what = std::to_string(size) + "/" + std::to_string(blockSize);
      ASSERT_EQ(pos + 1, blocks.size()) << what;  // exactly one terminator, last
      for (size_t i = 0; i < lengths.size(); ++i) {
        // Only the last block may be short: 256 bytes in blocks of 255 split into 255 and 1. When
        // the size divides evenly, as with 10 bytes in blocks of 10, an extra empty block would be
        // a second zero and fail the size check above.
        if (i + 1 < lengths.size())
          EXPECT_EQ(lengths[i], blockSize) << what;
        else
          EXPECT_LE(lengths[i], blockSize) << what;
      }
      pos = 0;
      EXPECT_TRUE(Unblock(blocks, pos) == data) << what;

      // With the third argument false the output must be the same bytes less the terminator.
      const std::vector<uint8_t> open = SubBlocks(data, blockSize, false);
      EXPECT_TRUE(std::vector<uint8_t>(blocks.begin(), blocks.end() - 1) == open) << what;
    }
  }
}

TEST(GifBuilder, WritesHeaderScreenTablesAndControlFields) {
  GifBuilder g;
  g.Header().Screen(300, 200, 2, 1, 0).ColorTable({0x102030, 0xA0B0C0}, 2).GraphicControl(2, 500, 3);
  g.GraphicControl(1, 7, -1).Trailer();
  // The screen's 300 is 2C 01. Table size 1 means 1 << 2 = 4 entries, so the two colours are
  // followed by six zero bytes. The first control block packs disposal 2 and a transparent index
  // as (2 << 2) | 1 = 9, with delay 500 as F4 01. The second passes -1 for no transparency, so its
  // flags are 1 << 2 = 4 and its index byte is 0.
  const std::vector<uint8_t> expected = {'G',  'I',  'F',  '8',  '9',  'a',  0x2C, 0x01, 0xC8, 0x00, 0xF1,
                                         0x01, 0x00, 0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0, 0,    0,    0,
                                         0,    0,    0,    0x21, 0xF9, 0x04, 0x09, 0xF4, 0x01, 0x03, 0x00,
                                         0x21, 0xF9, 0x04, 0x04, 0x07, 0x00, 0x00, 0x00, 0x3B};
  EXPECT_EQ(g.Bytes(), expected);

  GifBuilder img;
  GifBuilder::ImageOptions o;
  o.localBits = 1;
  o.localColors = {0xFFFFFF};
  o.lzw.minCodeSize = 2;
  img.Image(5, 6, 2, 1, {1, 0}, o);
  const std::vector<uint8_t>& b = img.Bytes();
  ASSERT_GE(b.size(), 17u);
  // Compares only the part before the compressed data: 10 descriptor bytes, a local table of two
  // entries (white, then a black filler) and the minimum code size.
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 17),
            (std::vector<uint8_t>{0x2C, 5, 0, 6, 0, 2, 0, 1, 0, 0x80, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2}));
}

TEST(GifBuilder, InterlacedImageStoresRowsInPassOrder) {
  // The passes take rows 0, 8, ... then 4, 12, ... then 2, 6, ... and last the odd rows. Small
  // heights matter because some passes are then empty: with 2 rows only the first and last
  // contribute.
  EXPECT_EQ(InterlacedRowOrder(10), (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
  EXPECT_EQ(InterlacedRowOrder(5), (std::vector<int>{0, 4, 2, 1, 3}));
  EXPECT_EQ(InterlacedRowOrder(2), (std::vector<int>{0, 1}));

  const int w = 3, h = 10;
  std::vector<uint8_t> pixels;
  // Each row is filled with its own number, so the first pixel of a decoded row tells which source
  // row was stored there.
  for (int y = 0; y < h; ++y) pixels.insert(pixels.end(), w, static_cast<uint8_t>(y));
  GifBuilder::ImageOptions o;
  o.interlaced = true;
  o.lzw.minCodeSize = 4;
  o.blockSize = 5;
  GifBuilder g;
  g.Image(0, 0, w, h, pixels, o);
  const std::vector<uint8_t>& b = g.Bytes();
  ASSERT_GT(b.size(), 11u);
  // 0x40 is the interlace flag with no local colour table. The code size therefore follows
  // directly at 10 and the sub-blocks start at 11.
  EXPECT_EQ(b[9], 0x40);
  EXPECT_EQ(b[10], 4);
  size_t pos = 11;
  const RefDecoded d = RefDecode(Unblock(b, pos), 4);
  EXPECT_EQ(pos, b.size());
  std::vector<int> rows;
  for (size_t i = 0; i < d.pixels.size(); i += w) rows.push_back(d.pixels[i]);
  EXPECT_EQ(rows, (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
}

TEST(SwfReader, ParsesMinimalMovie) {
  SwfMovie m;
  std::string error;
  ASSERT_TRUE(ParseSwf(kMinimalMovie, m, error)) << error;
  EXPECT_EQ(m.version, 2);
  EXPECT_EQ(m.fileLength, 20u);
  EXPECT_EQ(m.frame.nbits, 10);
  EXPECT_EQ(m.frame.xMin, 0);
  EXPECT_EQ(m.frame.xMax, 360);
  EXPECT_EQ(m.frame.yMin, 0);
  EXPECT_EQ(m.frame.yMax, 360);
  EXPECT_EQ(m.headerLength, 18);
  EXPECT_EQ(m.frameRateRaw, 0x0A00);
  EXPECT_EQ(m.frameCount, 0);
  EXPECT_EQ(TagCodes(m), std::vector<int>{0});
  EXPECT_TRUE(CheckMovie(m, error)) << error;
}

TEST(SwfReader, RejectsDamagedMovies) {
  SwfMovie m;
  std::string error;
  // Tries each prefix, including the empty one. At 18 bytes the header is whole but the End tag is
  // missing, and at 19 the tag header is cut in half.
  for (size_t n = 0; n < kMinimalMovie.size(); ++n) {
    const std::vector<uint8_t> cut(kMinimalMovie.begin(), kMinimalMovie.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(ParseSwf(cut, m, error)) << n;
  }
  std::vector<uint8_t> extra = kMinimalMovie;
  extra.push_back(0);
  EXPECT_FALSE(ParseSwf(extra, m, error));
  std::vector<uint8_t> sig = kMinimalMovie;
  sig[0] = 'C';
  EXPECT_FALSE(ParseSwf(sig, m, error));

  // Parses, but the stated length is wrong.
  std::vector<uint8_t> length = kMinimalMovie;
  length[4] = 0x15;
  ASSERT_TRUE(ParseSwf(length, m, error)) << error;
  EXPECT_FALSE(CheckMovie(m, error));
}

TEST(SwfReader, HandlesLongTagHeaders) {
  const std::vector<uint8_t> bytes = Movie(1, {Tag(kTagShowFrame, {}, true), Tag(kTagEnd, {})});
  SwfMovie m;
  std::string error;
  ASSERT_TRUE(ParseSwf(bytes, m, error)) << error;
  ASSERT_EQ(m.tags.size(), 2u);
  EXPECT_TRUE(m.tags[0].longHeader);
  EXPECT_EQ(m.tags[0].code, kTagShowFrame);
  EXPECT_EQ(m.tags[0].length, 0u);
  // The 18-byte header plus the 6-byte long ShowFrame header put the End tag at 24.
  EXPECT_EQ(m.tags[1].headerOffset, 24u);
  EXPECT_TRUE(CheckMovie(m, error)) << error;

  // A body claimed longer than the file.
  std::vector<uint8_t> over = bytes;
  // Byte 20 is the low byte of the long length. It now claims 3 bytes, but only the 2 of the End
  // tag follow.
  over[20] = 3;
  EXPECT_FALSE(ParseSwf(over, m, error));
}

TEST(SwfReader, DecodesKnownBitmapShape) {
  SwfShape s;
  std::string error;
  ASSERT_TRUE(DecodeDefineShape(TagOf(kShapeTag), s, error)) << error;
  EXPECT_EQ(s.id, 2);
  EXPECT_EQ(s.bounds.xMin, 0);
  EXPECT_EQ(s.bounds.xMax, 2000);
  EXPECT_EQ(s.bounds.yMin, 0);
  EXPECT_EQ(s.bounds.yMax, 1000);
  ASSERT_EQ(s.fills.size(), 1u);
  EXPECT_EQ(s.fills[0].type, 0x41);
  EXPECT_EQ(s.fills[0].bitmapId, 1);
  EXPECT_TRUE(s.fills[0].matrix.hasScale);
  // 0x140000 is 20.0 in 16.16 fixed point.
  EXPECT_EQ(s.fills[0].matrix.scaleX, 0x140000);
  EXPECT_EQ(s.fills[0].matrix.scaleY, 0x140000);
  EXPECT_FALSE(s.fills[0].matrix.hasRotate);
  EXPECT_EQ(s.fills[0].matrix.translateX, 0);
  EXPECT_EQ(s.fills[0].matrix.translateY, 0);
  EXPECT_EQ(s.lineStyleCount, 0);

  ASSERT_EQ(s.records.size(), 6u);
  const SwfShapeRecord& style = s.records[0];
  EXPECT_EQ(style.kind, SwfShapeRecord::kStyleChange);
  EXPECT_TRUE(style.hasMove);
  EXPECT_EQ(style.moveX, 2000);
  EXPECT_EQ(style.moveY, 1000);
  // The record sets only fill1, so the other two keep the -1 that means unchanged, which differs
  // from 0.
  EXPECT_EQ(style.fill0, -1);
  EXPECT_EQ(style.fill1, 1);
  EXPECT_EQ(style.line, -1);
  // From (2000, 1000) the edges go left, up, right and down, back to the start. Horizontal and
  // vertical ones alternate, hence the i % 2 check.
  const int32_t dx[4] = {-2000, 0, 2000, 0}, dy[4] = {0, -1000, 0, 1000};
  for (int i = 0; i < 4; ++i) {
    const SwfShapeRecord& e = s.records[static_cast<size_t>(i) + 1];
    EXPECT_EQ(e.kind, SwfShapeRecord::kStraightEdge) << i;
    EXPECT_FALSE(e.general) << i;
    EXPECT_EQ(e.vertical, i % 2 == 1) << i;
    EXPECT_EQ(e.dx, dx[i]) << i;
    EXPECT_EQ(e.dy, dy[i]) << i;
  }
  EXPECT_EQ(s.records[5].kind, SwfShapeRecord::kEnd);

  // n counts the two header bytes that TagOf removes, so the body is cut to n - 2 bytes, starting
  // from an empty one.
  for (size_t n = 2; n < kShapeTag.size() - 1; ++n) {
    SwfTag cut = TagOf(kShapeTag);
    cut.body.resize(n - 2);
    EXPECT_FALSE(DecodeDefineShape(cut, s, error)) << n;
  }
}

TEST(SwfReader, DecodesLosslessBitmaps) {
  for (bool alpha : {false, true}) {
    const size_t entry = alpha ? 4 : 3;
    std::vector<uint8_t> raw = {10, 20, 30, 40, 50, 60};
    if (alpha) raw = {10, 20, 30, 255, 40, 50, 60, 0};
    const std::vector<uint8_t> rows = {1, 0, 1, 0, 0, 1, 1, 0};  // 3 wide, padded to 4
    raw.insert(raw.end(), rows.begin(), rows.end());
    // length stays at its default 0, so decoding has to rely on the size of body.
    SwfTag tag;
    tag.code = alpha ? kTagDefineBitsLossless2 : kTagDefineBitsLossless;
    tag.body = LosslessBody(7, 3, 2, 2, raw);
    SwfBitmap bm;
    std::string error;
    ASSERT_TRUE(DecodeBitsLossless(tag, bm, error)) << error;
    EXPECT_EQ(bm.alpha, alpha);
    EXPECT_EQ(bm.id, 7);
    EXPECT_EQ(bm.width, 3);
    EXPECT_EQ(bm.height, 2);
    ASSERT_EQ(bm.palette.size(), 2u);
    EXPECT_EQ(bm.palette[1].r, 40);
    EXPECT_EQ(bm.palette[1].b, 60);
    EXPECT_EQ(bm.palette[1].a, alpha ? 0 : 255);
    EXPECT_EQ(bm.pixels, (std::vector<uint8_t>{1, 0, 1, 0, 1, 1}));
    EXPECT_TRUE(bm.paddingZero);

    // One byte too few and one too many, both inside a valid zlib stream, so it is the inflated
    // size that must be rejected.
    std::vector<uint8_t> shortRaw(raw.begin(), raw.end() - 1);
    tag.body = LosslessBody(7, 3, 2, 2, shortRaw);
    EXPECT_FALSE(DecodeBitsLossless(tag, bm, error));
    std::vector<uint8_t> longRaw = raw;
    longRaw.push_back(0);
    tag.body = LosslessBody(7, 3, 2, 2, longRaw);
    EXPECT_FALSE(DecodeBitsLossless(tag, bm, error));
    std::vector<uint8_t> badIndex = raw;
    // Offset 2 * entry is the first pixel, just past the two palette entries. Index 2 equals the
    // colour count; that is reported through indexOutsidePalette and does not fail the decoding.
    badIndex[2 * entry] = 2;
    tag.body = LosslessBody(7, 3, 2, 2, badIndex);
    ASSERT_TRUE(DecodeBitsLossless(tag, bm, error)) << error;
    EXPECT_TRUE(bm.indexOutsidePalette);
    tag.body = LosslessBody(7, 3, 2, 2, raw);
    // Here the zlib stream itself is right and the extra byte comes after it in the body.
    tag.body.push_back(0);
    EXPECT_FALSE(DecodeBitsLossless(tag, bm, error));
  }
}

TEST(SwfReader, CheckMovieFollowsDefinitionsAndDepths) {
  std::vector<uint8_t> raw = {1, 2, 3};  // one colour, then 100x50 zero pixels (no padding at width 100)
  raw.resize(3 + 100 * 50, 0);
  const auto bitmap = Tag(kTagDefineBitsLossless, LosslessBody(1, 100, 50, 1, raw), true);
  const std::vector<uint8_t> shape = kShapeTag;
  // Character 2 at depth 1. The final zero byte is an identity matrix: no scale, no rotation and
  // zero translate bits.
  const auto place = Tag(kTagPlaceObject, {2, 0, 1, 0, 0x00});
  const auto remove = Tag(kTagRemoveObject, {2, 0, 1, 0});
  const auto removeWrong = Tag(kTagRemoveObject, {2, 0, 2, 0});
  const auto show = Tag(kTagShowFrame, {});
  const auto end = Tag(kTagEnd, {});
  const auto bg = Tag(kTagSetBackgroundColor, {0xFF, 0x80, 0x00});

  struct Case {
    const char* name;
    int frames;
    std::vector<std::vector<uint8_t>> tags;
    bool ok;
  };
  // Each rejected case breaks one rule and is otherwise consistent, so its frame count must match
  // its ShowFrame tags. Only the frame count case is meant to differ, stating 1 with two shows.
  const std::vector<Case> cases = {
      {"valid", 2, {bg, bitmap, shape, place, show, remove, show, end}, true},
      {"frame count", 1, {bg, bitmap, shape, place, show, remove, show, end}, false},
      {"shape before bitmap", 1, {shape, bitmap, place, show, end}, false},
      {"place before shape", 1, {bitmap, place, shape, show, end}, false},
      {"place twice", 1, {bitmap, shape, place, place, show, end}, false},
      {"remove wrong depth", 1, {bitmap, shape, place, removeWrong, show, end}, false},
      {"bitmap id twice", 1, {bitmap, bitmap, shape, show, end}, false},
      {"unknown tag", 1, {Tag(43, {0}), show, end}, false},
  };
  for (const Case& c : cases) {
    SwfMovie m;
    std::string error;
    // The faults lie in how tags relate, not in the tag stream, so parsing has to succeed first
    // and only CheckMovie tells the cases apart.
    ASSERT_TRUE(ParseSwf(Movie(c.frames, c.tags), m, error)) << c.name << ": " << error;
    EXPECT_EQ(CheckMovie(m, error), c.ok) << c.name << ": " << error;
  }
}

TEST(Process, CapturesStreamsExitCodesAndSignals) {
  TempDir dir;
  ProcessResult r = RunProcess({"/bin/sh", "-c", "echo out; echo err >&2; pwd; echo \"$MOVITRA_X\"; exit 3"},
                               dir.path(), {{"MOVITRA_X", "set"}});
  EXPECT_EQ(r.exitCode, 3);
  char real[4096];
  // The shell may print the path with symbolic links resolved, so the expected text is resolved
  // too.
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(r.out, "out\n" + std::string(real) + "\nset\n");
  EXPECT_EQ(r.err, "err\n");

  r = RunProcess({"/bin/sh", "-c", "kill -9 $$"}, "");
  // Death by a signal is reported as the negative signal number, which keeps it apart from
  // ordinary exit codes.
  EXPECT_EQ(r.exitCode, -SIGKILL);

  // More than a pipe buffer on both streams must not deadlock.
  r = RunProcess({"/bin/sh", "-c", "head -c 300000 /dev/zero >&2; head -c 300000 /dev/zero"}, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.size(), 300000u);
  EXPECT_EQ(r.err.size(), 300000u);

  r = RunProcess({"/no/such/program"}, "");
  // A program that cannot be started gives 127, the shell's code for command not found.
  EXPECT_EQ(r.exitCode, 127);

  r = RunProcess({"/bin/sh", "-c", "sleep 30"}, "", {}, 1);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.exitCode, -SIGKILL);

  const pid_t pid = StartProcess({"/bin/sh", "-c", "echo a; echo b >&2; exit 4"}, "", dir.File("o"), dir.File("e"));
  ASSERT_GT(pid, 0);
  // The files are read only after the wait, when the child has finished writing them.
  EXPECT_EQ(WaitProcess(pid), 4);
  EXPECT_EQ(ReadFile(dir.File("o")), (std::vector<uint8_t>{'a', '\n'}));
  EXPECT_EQ(ReadFile(dir.File("e")), (std::vector<uint8_t>{'b', '\n'}));
}

TEST(Files, TempDirListsAndRemovesEverything) {
  // Kept outside the block, because dir and its path are gone when removal is checked.
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    ASSERT_TRUE(WriteFile(dir.File("b.gif"), std::string("x")));
    ASSERT_TRUE(WriteFile(dir.File(".hidden"), std::vector<uint8_t>{0, 1}));
    ASSERT_EQ(mkdir(dir.File("a").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(dir.File("a/inner"), std::string("y")));
    // An ordinary user cannot list or empty a directory with mode 0, so the cleanup has to restore
    // access before deleting a/inner.
    ASSERT_EQ(chmod(dir.File("a").c_str(), 0), 0);
    // The listing is sorted, includes the hidden file and does not descend into a.
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{".hidden", "a", "b.gif"}));
    EXPECT_EQ(ReadFile(dir.File(".hidden")), (std::vector<uint8_t>{0, 1}));
    EXPECT_TRUE(FileExists(dir.File("a")));
    EXPECT_FALSE(FileExists(dir.File("c")));
  }
  EXPECT_FALSE(FileExists(path));
}
