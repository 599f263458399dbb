/*
 * Checks how a rectangle of a decoded GIF screen becomes a frame's padded pixel rows and palette,
 * and how the colour count, transparency, border ring and trimming are settled. Small pictures are
 * written as strings, wrapped as a GifImage and passed to PrepareFrameImage with rules set by
 * hand, so the pixel tests do not depend on DecideFrameRules, which is tested by itself. The edge
 * finders are called directly on such pictures. A GifImage holds plain pointers to the screen and
 * the colour table, so both must outlive the call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frames/FramePreparation.h"

using namespace movitra;

namespace {

using Bytes = std::vector<uint8_t>;

// A screen buffer built from rows of digits/letters (one index per char,
// '0'-'9' then 'a'...), padded to the stride with a junk byte so that any
// read of the padding shows.
struct Screen {
  int width = 0, height = 0;
  Bytes pixels;
  // The size comes from the first row, so there must be one, and no row may be shorter than it.
  // Width 5 gets 3 bytes of padding, a stride of 8.
  explicit Screen(const std::vector<std::string>& rows) : width(int(rows[0].size())), height(int(rows.size())) {
    const int stride = width + RowPad(width);
    pixels.assign(size_t(stride) * height, 0xEE);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const char c = rows[y][x];
        // '7' becomes 7 and 'c' becomes 99 - 97 + 10 = 12.
        pixels[y * stride + x] = uint8_t(c <= '9' ? c - '0' : c - 'a' + 10);
      }
    }
  }
};

Bytes ColorTable() {
  Bytes table(768);
  // Values wrap at 256: byte 37 is 37 * 7 + 1 = 260, stored as 4. Neighbouring entries differ, so
  // a shifted colour shows.
  for (int i = 0; i < 768; ++i) table[i] = uint8_t(i * 7 + 1);
  return table;
}

// When nothing was copied, pixelData points into the screen itself, so the Screen has to be alive
// when pixels() is called.
struct Prepared {
  FrameImage frame;
  Bytes pixels() const {
    return Bytes(frame.pixelData, frame.pixelData + (frame.width + RowPad(frame.width)) * frame.height);
  }
  Bytes palette() const {
    return Bytes(frame.palette.get(), frame.palette.get() + frame.colorCount * frame.bytesPerColor);
  }
};

GifImage ImageOn(const Screen& screen, const Bytes& table, int left, int top, int width, int height) {
  GifImage image;
  image.left = left;
  image.top = top;
  image.width = width;
  image.height = height;
  image.colorTable = table.data();
  image.colorBits = 8;
  image.screen = screen.pixels.data();
  image.stride = RowStride(screen.width);
  image.screenWidth = screen.width;
  image.screenHeight = screen.height;
  return image;
}

// The frame of an image with rules of colors palette entries, the
// transparent indices, and border, trimming and the trim index as given.
Prepared Prepare(const Screen& screen, int left, int top, int width, int height, int colors,
                 const Bytes& transparent = {}, int border = 0, int optimize = 0, int trimIndex = -1) {
  Prepared p;
  // This table is gone on return, so palette() can work only because the frame holds a palette of
  // its own.
  const Bytes table = ColorTable();
  FrameRules rules;
  rules.colorCount = colors;
  std::copy(transparent.begin(), transparent.end(), rules.transparent);
  rules.transparentCount = int(transparent.size());
  rules.border = border != 0;
  rules.trim = optimize != 0;
  rules.trimIndex = trimIndex;
  PrepareFrameImage(ImageOn(screen, table, left, top, width, height), rules, p.frame);
  EXPECT_EQ(p.frame.format, 3);
  EXPECT_EQ(p.frame.colorCount, colors);
  return p;
}

// The rectangle (1, 1, 3, 2) holds a to f, the indices 10 to 15; outside it each digit is its own
// column number, so a pixel from the wrong column shows.
const Screen kSixByFour({"012345", "0abc45", "0def45", "012345"});

TEST(FramePalette, RgbCopiesTheTable) {
  const Prepared p = Prepare(kSixByFour, 1, 1, 3, 2, 8);
  EXPECT_EQ(p.frame.bytesPerColor, 3);
  const Bytes table = ColorTable();
  EXPECT_EQ(p.palette(), Bytes(table.begin(), table.begin() + 24));
}

// With transparent indices an entry has four bytes, and a transparent one loses its colour as well
// as its alpha. Index 2 is given twice, which must change nothing.
TEST(FramePalette, RgbaClearsTransparentEntries) {
  const Prepared p = Prepare(kSixByFour, 1, 1, 3, 2, 8, {2, 5, 2});
  ASSERT_EQ(p.frame.bytesPerColor, 4);
  const Bytes table = ColorTable();
  const Bytes palette = p.palette();
  for (int i = 0; i < 8; ++i) {
    const Bytes entry(palette.begin() + 4 * i, palette.begin() + 4 * i + 4);
    if (i == 2 || i == 5) {
      EXPECT_EQ(entry, (Bytes{0, 0, 0, 0})) << i;
    } else {
      EXPECT_EQ(entry, (Bytes{table[3 * i], table[3 * i + 1], table[3 * i + 2], 255})) << i;
    }
  }
}

// The rules for an image of kSixByFour's rectangle (1, 1, 3, 2), whose
// highest index is 15: the palette grows to hold it, transparent indices
// past it are dropped, and the border takes the first index past all of
// them, unless the table is full.
TEST(FrameRules, PaletteTransparencyAndBorderRing) {
  struct Case {
    const char* name;
    int colorBits;
    Bytes transparent;
    bool border;
    int colorCount;
    Bytes kept;
    bool borderAfter;
  };
  // 3 bits give 8 colours, but index 15 raises the count to 16; the ring then takes index 16 and
  // makes it 17. With 4 bits, 200 is dropped and 5, already transparent, serves for the ring, so
  // the count stays 16. At 256 no index is left and the border goes off.
  const std::vector<Case> cases = {
      {"table larger than the indices", 5, {3, 40, 7}, false, 32, {3, 7}, false},
      {"indices past the table", 3, {9, 16}, false, 16, {9}, false},
      {"ring index past the highest", 3, {}, true, 17, {16}, true},
      {"own transparent index for the ring", 4, {200, 5}, true, 16, {5}, true},
      {"full table leaves no ring", 8, {}, true, 256, {}, false},
  };
  const Bytes table = ColorTable();
  for (const Case& c : cases) {
    GifImage image = ImageOn(kSixByFour, table, 1, 1, 3, 2);
    image.colorBits = c.colorBits;
    std::copy(c.transparent.begin(), c.transparent.end(), image.transparent);
    image.transparentCount = int(c.transparent.size());
    Switches options;
    options.border = c.border;
    // Goes in as the option and is changed by the call: it must come back false where no ring
    // index is left.
    bool borderOn = c.border;
    const FrameRules rules = DecideFrameRules(image, options, 0, borderOn);
    EXPECT_EQ(rules.colorCount, c.colorCount) << c.name;
    EXPECT_EQ(Bytes(rules.transparent, rules.transparent + rules.transparentCount), c.kept) << c.name;
    EXPECT_EQ(rules.border, c.borderAfter) << c.name;
    EXPECT_EQ(borderOn, c.borderAfter) << c.name;
  }
}

TEST(FrameRect, CutsTheImageOutWithPaddedRows) {
  const Prepared p = Prepare(kSixByFour, 1, 1, 3, 2, 16);
  EXPECT_EQ(p.frame.x, 1);
  EXPECT_EQ(p.frame.y, 1);
  EXPECT_EQ(p.frame.width, 3);
  EXPECT_EQ(p.frame.height, 2);
  EXPECT_EQ(p.pixels(), (Bytes{10, 11, 12, 0, 13, 14, 15, 0}));
}

TEST(FrameRect, BorderRingsTheImageInTheFirstTransparentIndex) {
  // The ring adds one pixel on each side, so (1, 1, 3, 2) becomes (0, 0, 5, 4), each row of 5
  // padded to 8.
  const Prepared p = Prepare(kSixByFour, 1, 1, 3, 2, 9, {8}, 1);
  EXPECT_EQ(p.frame.x, 0);
  EXPECT_EQ(p.frame.y, 0);
  EXPECT_EQ(p.frame.width, 5);
  EXPECT_EQ(p.frame.height, 4);
  EXPECT_EQ(p.pixels(), (Bytes{8, 8,  8,  8,  8, 0, 0, 0, 8, 10, 11, 12, 8, 0, 0, 0,  //
                               8, 13, 14, 15, 8, 0, 0, 0, 8, 8,  8,  8,  8, 0, 0, 0}));
  const Prepared atOrigin = Prepare(kSixByFour, 0, 0, 2, 2, 9, {8}, 1);
  EXPECT_EQ(atOrigin.frame.x, -1);
  EXPECT_EQ(atOrigin.frame.y, -1);
  EXPECT_EQ(atOrigin.frame.width, 4);
  EXPECT_EQ(atOrigin.pixels().size(), 16u) << "a row of 4 needs no padding";
}

TEST(FrameRect, WholeScreenRowsAreUsedInPlace) {
  // The screen's row padding is zero, so full-width frames need no copy.
  Screen s({"12345", "67890", "13579"});
  // Rows are 8 bytes, 5 pixels and 3 of padding. Screen fills the padding with 0xEE, which would
  // show in a frame used in place.
  for (size_t i = 0; i < s.pixels.size(); ++i) {
    if (i % 8 >= 5) s.pixels[i] = 0;
  }
  const Prepared p = Prepare(s, 0, 1, 5, 2, 16);
  EXPECT_EQ(p.frame.pixelData, s.pixels.data() + 8);
  EXPECT_EQ(p.frame.pixelStorage, nullptr);
  EXPECT_EQ(p.pixels(), (Bytes{6, 7, 8, 9, 0, 0, 0, 0, 1, 3, 5, 7, 9, 0, 0, 0}));
  // With the ring the rows must be copied.
  EXPECT_NE(Prepare(s, 0, 1, 5, 2, 16, {15}, 1).frame.pixelStorage, nullptr);
}

TEST(FrameRect, ClippedToTheScreen) {
  // Reaches two columns and one row past the screen.
  Prepared p = Prepare(kSixByFour, 4, 3, 4, 2, 16);
  // Columns 4 to 7 on a screen 6 wide leave 2, and rows 3 and 4 on one 4 high leave 1.
  EXPECT_EQ(p.frame.x, 4);
  EXPECT_EQ(p.frame.width, 2);
  EXPECT_EQ(p.frame.height, 1);
  EXPECT_EQ(p.pixels(), (Bytes{4, 5, 0, 0}));
  // Wholly outside: empty, at the declared position.
  p = Prepare(kSixByFour, 6, 9, 3, 2, 16);
  EXPECT_EQ(p.frame.x, 6);
  EXPECT_EQ(p.frame.y, 9);
  EXPECT_EQ(p.frame.width, 0);
  EXPECT_EQ(p.frame.height, 0);
}

TEST(FrameRect, BorderLeftOffWhereTheBitmapWouldOutgrow16Bits) {
  // The ring would need 65534 + 2 = 65536, one past the 16-bit limit of 65535; 65533 + 2 just
  // fits.
  const Screen wide({std::string(65534, '1')});
  const Prepared p = Prepare(wide, 0, 0, 65534, 1, 3, {2}, 1);
  EXPECT_EQ(p.frame.width, 65534);
  EXPECT_EQ(p.frame.height, 1);
  EXPECT_EQ(p.frame.x, 0);
  EXPECT_EQ(p.frame.bytesPerColor, 4) << "the palette stays as it is";
  const Prepared fits = Prepare(Screen({std::string(65533, '1')}), 0, 0, 65533, 1, 3, {2}, 1);
  EXPECT_EQ(fits.frame.width, 65535);
}

// The 9s stand at (3, 2) and (4, 3), so the box to keep is 2 x 2 from (3, 2).
const Screen kTrimScreen({"0000000", "0000000", "0009000", "0000900", "0000000"});

TEST(FrameTrim, ScreenSizedImagesOnly) {
  Prepared p = Prepare(kTrimScreen, 0, 0, 7, 5, 16, {}, 0, 1);
  EXPECT_EQ(p.frame.x, 3);
  EXPECT_EQ(p.frame.y, 2);
  EXPECT_EQ(p.frame.width, 2);
  EXPECT_EQ(p.frame.height, 2);
  EXPECT_EQ(p.pixels(), (Bytes{9, 0, 0, 0, 0, 9, 0, 0}));

  // Trimming comes first and the ring goes round the trimmed box: (3, 2, 2, 2) becomes (2, 1, 4,
  // 4).
  p = Prepare(kTrimScreen, 0, 0, 7, 5, 16, {8}, 1, 1);
  EXPECT_EQ(p.frame.x, 2);
  EXPECT_EQ(p.frame.y, 1);
  EXPECT_EQ(p.frame.width, 4);
  EXPECT_EQ(p.frame.height, 4);
  EXPECT_EQ(p.pixels(), (Bytes{8, 8, 8, 8, 8, 9, 0, 8, 8, 0, 9, 8, 8, 8, 8, 8}));

  p = Prepare(kTrimScreen, 0, 0, 6, 5, 16, {}, 0, 1);  // one column narrower: untouched
  EXPECT_EQ(p.frame.x, 0);
  EXPECT_EQ(p.frame.width, 6);
  EXPECT_EQ(p.frame.height, 5);
}

TEST(FrameTrim, NothingToKeepLeavesTheImageWhole) {
  const Screen blank({"3333", "3333"});
  Prepared p = Prepare(blank, 0, 0, 4, 2, 16, {}, 0, 1);
  EXPECT_EQ(p.frame.width, 4);
  EXPECT_EQ(p.frame.height, 2);
  // Solid columns of different colours: no non-blank column without a trim index.
  const Screen stripes({"1234", "1234", "1234"});
  p = Prepare(stripes, 0, 0, 4, 3, 16, {}, 0, 1);
  EXPECT_EQ(p.frame.x, 0);
  EXPECT_EQ(p.frame.width, 4);
  EXPECT_EQ(p.frame.height, 3);
  // With trim index 1 the same stripes keep columns 1 to 3.
  p = Prepare(stripes, 0, 0, 4, 3, 16, {}, 0, 1, 1);
  EXPECT_EQ(p.frame.x, 1);
  EXPECT_EQ(p.frame.width, 3);
}

// The edges are the first and last column and row to keep. With none to keep, left is the width or
// top the height, and right or bottom is 0. Under trimIndex -1 a line of one colour, whichever it
// is, counts as blank; otherwise only a line filled with that index does.
struct EdgeCase {
  const char* name;
  std::vector<std::string> rows;
  int trimIndex;
  int left, right, top, bottom;
};

TEST(EdgeFinders, Table) {
  const EdgeCase cases[] = {
      {"content on all sides", {"123", "405", "678"}, -1, 0, 2, 0, 2},
      {"uniform first column", {"51", "52", "53"}, -1, 1, 1, 0, 2},
      {"uniform first column, that trim index", {"51", "52", "53"}, 5, 1, 1, 0, 2},
      {"uniform first column, another trim index", {"51", "52", "53"}, 7, 0, 1, 0, 2},
      {"solid columns of different colours", {"123", "123"}, -1, 3, 0, 0, 1},
      {"only the last column", {"001", "000"}, 0, 2, 2, 0, 0},
      {"only column 1", {"010", "000"}, 0, 1, 1, 0, 0},
      {"only column 0", {"100", "000"}, 0, 0, 0, 0, 0},
      {"single blank column", {"0", "0"}, 0, 1, 0, 2, 0},
      {"single mixed column", {"0", "1"}, -1, 0, 0, 2, 0},  // one-pixel rows are always blank
      {"blank throughout", {"444", "444"}, 4, 3, 0, 2, 0},
      {"only the last row", {"00", "00", "01"}, 0, 1, 1, 2, 2},
  };
  for (const EdgeCase& c : cases) {
    const Screen s(c.rows);
    const uint8_t* p = s.pixels.data();
    // Only the width is passed, so the finders have to work out the padded stride themselves: with
    // width 3, rows start at bytes 0, 4 and 8.
    EXPECT_EQ(FindLeftEdge(p, s.width, s.width, s.height, c.trimIndex), c.left) << c.name;
    EXPECT_EQ(FindRightEdge(p, s.width, s.width, s.height, c.trimIndex), c.right) << c.name;
    EXPECT_EQ(FindTopEdge(p, s.width, s.width, s.height, c.trimIndex), c.top) << c.name;
    EXPECT_EQ(FindBottomEdge(p, s.width, s.width, s.height, c.trimIndex), c.bottom) << c.name;
  }
}

TEST(EdgeFinders, RowPaddingIsNeverRead) {
  // Width 5 pads each row with 3 junk bytes (0xEE); a row of the trim index
  // stays blank whatever they hold.
  const Screen s({"00000", "00003", "00000"});
  // If the padding were read, 0xEE would make the rows of zeros look mixed, and the top edge would
  // be 0 and the bottom 2.
  EXPECT_EQ(FindTopEdge(s.pixels.data(), 5, 5, 3, 0), 1);
  EXPECT_EQ(FindBottomEdge(s.pixels.data(), 5, 5, 3, 0), 1);
  EXPECT_EQ(FindRightEdge(s.pixels.data(), 5, 5, 3, 0), 4);
}

}  // namespace
