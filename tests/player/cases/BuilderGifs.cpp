#include "BuilderGifs.h"

#include "support/GifBuilder.h"

namespace playercases {

namespace {

using Bytes = std::vector<uint8_t>;
using Sets = std::vector<std::vector<std::string>>;
using testsupport::GifBuilder;
using testsupport::ImageOptions;

ImageOptions Lzw(int minCodeSize, bool interlaced = false) {
  ImageOptions o;
  o.lzw.minCodeSize = minCodeSize;
  o.interlaced = interlaced;
  return o;
}

ImageOptions Local(int bits, const std::vector<uint32_t>& colors, int minCodeSize) {
  ImageOptions o = Lzw(minCodeSize);
  o.localBits = bits;
  o.localColors = colors;
  return o;
}

// width x height indices cycling through `count` values, shifted by `seed`,
// so that neighbouring pixels, rows and columns differ.
Bytes Pattern(int width, int height, int count, int seed = 0) {
  Bytes out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(static_cast<uint8_t>((x + 3 * y + seed) % count));
  return out;
}

// `fill` everywhere but the block from (x0, y0) to (x1, y1), which holds
// Pattern(…, count) values offset by `base`.
Bytes Framed(int width, int height, uint8_t fill, int x0, int y0, int x1, int y1, int count, int base) {
  Bytes out(static_cast<size_t>(width) * height, fill);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) out[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(base + (x + y) % count);
  return out;
}

std::vector<uint32_t> Ramp(int count, uint32_t seed) {
  std::vector<uint32_t> colors;
  for (int i = 0; i < count; ++i) {
    const uint32_t r = (i * 37 + seed) & 0xFF, g = (i * 101 + 2 * seed) & 0xFF, b = (255 - i * 53 + seed) & 0xFF;
    colors.push_back((r << 16) | (g << 8) | b);
  }
  return colors;
}

const std::vector<uint32_t> kEight = {0xE6194B, 0x3CB44B, 0xFFE119, 0x4363D8, 0xF58231, 0x911EB4, 0x46F0F0, 0xF032E6};
const std::vector<uint32_t> kFour = {0x800000, 0x008080, 0x000075, 0xA9A9A9};

// Transparent indices over an opaque picture: one per GCE, two GCEs before
// one image (both indices hold, the second's delay and disposal), and an
// index declared but never used; then an image without a GCE, which
// keeps none of the previous one's transparency or disposal.
Bytes Transparency() {
  GifBuilder g;
  g.Header().Screen(31, 23, 3).ColorTable(kEight, 3);
  g.GraphicControl(1, 10, -1).Image(0, 0, 31, 23, Pattern(31, 23, 8), Lzw(3));
  g.GraphicControl(1, 10, 2).Image(3, 2, 13, 7, Pattern(13, 7, 4, 1), Lzw(3));
  g.GraphicControl(2, 0, 5).GraphicControl(1, 20, 6).Image(10, 9, 17, 11, Pattern(17, 11, 8, 3), Lzw(3));
  g.GraphicControl(2, 10, 7).Image(20, 1, 9, 5, Pattern(9, 5, 4), Lzw(3));
  g.Image(18, 12, 12, 10, Pattern(12, 10, 8, 4), Lzw(3));
  g.GraphicControl(1, 10, -1).Image(2, 14, 5, 5, Bytes(25, 7), Lzw(3));
  return g.Trailer().Bytes();
}

// Layers removed after their frames (2 and 3) or kept (0, 1, 4 to 7),
// delays of several frames, and a last image with disposal 2 that still
// shows in its own frames. No loop extension: with /L the movie plays once
// and stops, the last image still on the stage.
Bytes Disposal() {
  GifBuilder g;
  g.Header().Screen(40, 30, 3).ColorTable(kEight, 3);
  g.GraphicControl(1, 10, -1).Image(0, 0, 40, 30, Pattern(40, 30, 3), Lzw(3));
  g.GraphicControl(2, 20, -1).Image(4, 3, 11, 9, Bytes(99, 3), Lzw(3));
  g.GraphicControl(3, 35, 0).Image(20, 10, 13, 13, Pattern(13, 13, 8, 5), Lzw(3));
  g.GraphicControl(4, 5, -1).Image(2, 18, 7, 7, Bytes(49, 4), Lzw(3));
  g.GraphicControl(0, 10, -1).Image(30, 2, 6, 6, Bytes(36, 5), Lzw(3));
  g.GraphicControl(2, 10, -1).Image(14, 14, 9, 9, Bytes(81, 6), Lzw(3));
  g.GraphicControl(7, 0, -1).Image(33, 22, 5, 5, Bytes(25, 7), Lzw(3));
  g.GraphicControl(2, 20, -1).Image(1, 1, 38, 4, Pattern(38, 4, 8, 2), Lzw(3));
  return g.Trailer().Bytes();
}

// Interlaced images of 23 rows (every pass), 5 rows (passes that hold no
// row) and 1 row, every row of another colour.
Bytes Interlaced() {
  GifBuilder g;
  g.Header().Screen(29, 23, 3).ColorTable(kEight, 3);
  g.GraphicControl(1, 10, -1).Image(0, 0, 29, 23, Pattern(29, 23, 8), Lzw(3, true));
  g.GraphicControl(1, 10, -1).Image(5, 4, 11, 5, Pattern(11, 5, 8, 1), Lzw(3, true));
  ImageOptions local = Local(4, Ramp(16, 7), 4);
  local.interlaced = true;
  g.GraphicControl(1, 10, -1).Image(3, 20, 20, 1, Pattern(20, 1, 16, 4), local);
  return g.Trailer().Bytes();
}

// Local tables of several sizes between images that use the global one:
// a local table holds for its own image only.
Bytes LocalTables() {
  GifBuilder g;
  g.Header().Screen(30, 20, 3).ColorTable(kEight, 3);
  g.GraphicControl(1, 10, -1).Image(0, 0, 30, 20, Pattern(30, 20, 8), Lzw(3));
  g.GraphicControl(1, 10, -1).Image(2, 2, 12, 8, Pattern(12, 8, 4), Local(2, kFour, 2));
  g.GraphicControl(1, 10, -1).Image(15, 2, 12, 8, Pattern(12, 8, 8, 1), Lzw(3));
  g.GraphicControl(1, 10, -1).Image(2, 11, 9, 7, Pattern(9, 7, 2), Local(1, {0x0000FF, 0xFFFF00}, 2));
  g.GraphicControl(1, 10, 3).Image(12, 11, 15, 7, Pattern(15, 7, 8, 2), Lzw(3));
  return g.Trailer().Bytes();
}

// Indices the colour table does not hold: opaque black, unless declared
// transparent (one past the table, as icon editors write it); a declared
// index past every index used is ignored.
Bytes PastTheTable() {
  GifBuilder g;
  g.Header().Screen(26, 18, 2).ColorTable(kFour, 2);
  g.GraphicControl(1, 10, -1).Image(0, 0, 26, 18, Pattern(26, 18, 7), Lzw(3));
  g.GraphicControl(1, 10, 4).Image(3, 3, 12, 9, Pattern(12, 9, 6, 1), Lzw(3));
  g.GraphicControl(1, 10, 9).Image(14, 6, 10, 10, Pattern(10, 10, 6, 2), Lzw(4));
  return g.Trailer().Bytes();
}

// Images reaching past the right edge, the bottom edge and both: clipped
// to the screen, at their own position.
Bytes Clipped() {
  GifBuilder g;
  g.Header().Screen(30, 20, 3).ColorTable(kEight, 3);
  g.GraphicControl(1, 10, -1).Image(0, 0, 30, 20, Pattern(30, 20, 3), Lzw(3));
  g.GraphicControl(1, 10, -1).Image(20, 5, 16, 10, Pattern(16, 10, 8, 1), Lzw(3));
  g.GraphicControl(2, 10, -1).Image(5, 15, 10, 10, Pattern(10, 10, 8, 2), Lzw(3));
  g.GraphicControl(1, 10, 4).Image(25, 17, 9, 9, Pattern(9, 9, 8, 3), Lzw(3));
  return g.Trailer().Bytes();
}

// Images wholly outside the screen (left edge at the screen's width, top
// edge below it) take their frames and show nothing (with /B their ring,
// around an empty rectangle, still reaches past the screen); an image whose
// left edge lies past the screen ends the file.
Bytes Outside() {
  GifBuilder g;
  g.Header().Screen(24, 20, 3).ColorTable(kEight, 3);
  g.GraphicControl(1, 10, -1).Image(0, 0, 24, 20, Pattern(24, 20, 4), Lzw(3));
  g.GraphicControl(1, 20, -1).Image(24, 3, 5, 5, Bytes(25, 5), Lzw(3));
  g.GraphicControl(1, 10, -1).Image(2, 22, 6, 4, Bytes(24, 6), Lzw(3));
  g.GraphicControl(1, 10, -1).Image(4, 4, 8, 8, Bytes(64, 7), Lzw(3));
  g.GraphicControl(1, 10, -1).Image(25, 0, 3, 3, Bytes(9, 1), Lzw(3));
  g.GraphicControl(1, 10, -1).Image(0, 0, 24, 20, Bytes(480, 2), Lzw(3));
  return g.Trailer().Bytes();
}

// An image higher than the screen ends the file there.
Bytes TooHigh() {
  GifBuilder g;
  g.Header().Screen(20, 19, 2).ColorTable(kFour, 2);
  g.GraphicControl(1, 10, -1).Image(0, 0, 20, 19, Pattern(20, 19, 4), Lzw(2));
  g.GraphicControl(1, 10, -1).Image(0, 0, 5, 19, Bytes(95, 1), Lzw(2));
  g.GraphicControl(1, 10, -1).Image(0, 0, 5, 20, Bytes(100, 2), Lzw(2));
  g.GraphicControl(1, 10, -1).Image(8, 0, 5, 5, Bytes(25, 3), Lzw(2));
  return g.Trailer().Bytes();
}

// Screen-sized images with margins: of the background index, of uniform
// columns and rows in other colours, blank throughout; and one a pixel
// narrower than the screen, which is never trimmed.
Bytes Trim() {
  GifBuilder g;
  g.Header().Screen(40, 30, 3, 1).ColorTable(kEight, 3);
  Bytes first = Framed(40, 30, 1, 9, 6, 27, 21, 5, 2);
  for (int y = 0; y < 30; ++y) first[static_cast<size_t>(y) * 40 + 3] = 6;  // a uniform column
  g.GraphicControl(1, 10, -1).Image(0, 0, 40, 30, first, Lzw(3));
  Bytes rows;  // uniform rows of two colours around a band of the background index
  for (int y = 0; y < 30; ++y) rows.insert(rows.end(), 40, static_cast<uint8_t>(y < 8 ? 4 : y < 24 ? 1 : 5));
  g.GraphicControl(1, 10, 0).Image(0, 0, 40, 30, rows, Lzw(3));
  g.GraphicControl(2, 10, -1).Image(0, 0, 40, 30, Bytes(1200, 1), Lzw(3));
  g.GraphicControl(1, 10, -1).Image(1, 0, 39, 30, Framed(39, 30, 1, 30, 2, 35, 9, 3, 5), Lzw(3));
  Bytes columns(1200);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      columns[static_cast<size_t>(y) * 40 + x] =
          static_cast<uint8_t>(x >= 12 && x < 20 && y >= 10 && y < 27 ? (x * y) % 8 : (x < 12 ? x % 3 : 7));
  g.GraphicControl(2, 10, 7).Image(0, 0, 40, 30, columns, Lzw(3));
  return g.Trailer().Bytes();
}

// A screen smaller than the minimum stage; background index 2.
Bytes Background() {
  GifBuilder g;
  g.Header().Screen(10, 8, 2, 2).ColorTable(kFour, 2);
  g.GraphicControl(1, 10, -1).Image(2, 2, 5, 3, Pattern(5, 3, 4), Lzw(2));
  g.GraphicControl(1, 10, 0).Image(6, 4, 4, 4, Pattern(4, 4, 4, 1), Lzw(2));
  return g.Trailer().Bytes();
}

// A background index past the global table's size.
Bytes BackgroundPastTheTable() {
  GifBuilder g;
  g.Header().Screen(12, 12, 2, 9).ColorTable(kFour, 2);
  g.Image(3, 3, 6, 6, Pattern(6, 6, 4), Lzw(2));
  return g.Trailer().Bytes();
}

// Neither a global nor a local table: a single black entry, and every
// index past it black as well.
Bytes NoTable() {
  GifBuilder g;
  g.Header().Screen(20, 20, 0, 3);
  g.GraphicControl(1, 10, -1).Image(1, 1, 9, 9, Pattern(9, 9, 3), Lzw(2));
  g.GraphicControl(1, 10, 1).Image(8, 8, 11, 11, Pattern(11, 11, 2, 1), Lzw(2));
  return g.Trailer().Bytes();
}

// The border: in an index past the table, in the image's own transparent
// index, and off for good once a full 256-entry table without transparency
// comes, so the last image, at the screen's far corner, gets none. (Every
// image after a local table has one of its own: this case is about the
// border alone.)
Bytes Border256() {
  GifBuilder g;
  g.Header().Screen(24, 22, 2).ColorTable(kFour, 2);
  g.GraphicControl(1, 10, -1).Image(0, 0, 10, 8, Pattern(10, 8, 4), Lzw(2));
  g.GraphicControl(1, 10, 1).Image(3, 3, 8, 8, Pattern(8, 8, 4, 1), Lzw(2));
  g.GraphicControl(1, 10, -1).Image(1, 12, 15, 5, Pattern(15, 5, 256, 9), Local(8, Ramp(256, 3), 8));
  g.GraphicControl(1, 10, -1).Image(14, 12, 10, 10, Pattern(10, 10, 4, 2), Local(2, kFour, 2));
  return g.Trailer().Bytes();
}

// Larger bitmaps at odd sizes and positions, 256 colours.
Bytes Large() {
  GifBuilder g;
  g.Header().Screen(301, 203, 8).ColorTable(Ramp(256, 11), 8);
  g.GraphicControl(1, 10, -1).Image(0, 0, 301, 203, Pattern(301, 203, 256), Lzw(8));
  g.GraphicControl(2, 10, 17).Image(37, 19, 163, 101, Pattern(163, 101, 251, 7), Lzw(8));
  g.GraphicControl(1, 10, -1).Image(150, 77, 127, 119, Pattern(127, 119, 233, 1), Local(8, Ramp(256, 99), 8));
  return g.Trailer().Bytes();
}

// Delays that tenths of a second do not hold (3, 5, 7 hundredths, and 0 and
// 1 as browsers show them), for /T: images start at the frame nearest their
// time in the GIF, at 50 frames a second.
Bytes FastDelays() {
  GifBuilder g;
  g.Header().Screen(24, 16, 3).ColorTable(kEight, 3);
  g.GraphicControl(1, 5, -1).Image(0, 0, 24, 16, Pattern(24, 16, 8), Lzw(3));
  g.GraphicControl(2, 3, -1).Image(2, 2, 8, 6, Bytes(48, 3), Lzw(3));
  g.GraphicControl(1, 0, -1).Image(12, 4, 6, 6, Bytes(36, 5), Lzw(3));
  g.GraphicControl(3, 7, 0).Image(4, 8, 10, 6, Pattern(10, 6, 4, 2), Lzw(3));
  g.GraphicControl(1, 1, -1).Image(16, 9, 6, 5, Bytes(30, 6), Lzw(3));
  g.GraphicControl(2, 12, -1).Image(1, 1, 22, 3, Pattern(22, 3, 8, 1), Lzw(3));
  return g.Trailer().Bytes();
}

// Plays twice with /L: the first looping extension counts (n = 1), not an
// application block of another name before it nor a second loop block
// after the images. Every cycle starts from an empty stage, so the second
// one shows the first one's pictures only if what the first left placed
// (the kept images around the small first one) is gone; the last image,
// disposal 2, stays once the movie stops.
Bytes LoopTwice() {
  GifBuilder g;
  g.Header().Screen(32, 24, 3).ColorTable(kEight, 3);
  g.Application("XMP Data", "XMP", {{1, 5, 0}}).Loop(1);
  g.GraphicControl(1, 10, -1).Image(2, 2, 12, 9, Pattern(12, 9, 8), Lzw(3));
  g.GraphicControl(3, 20, 4).Image(10, 6, 14, 10, Pattern(14, 10, 8, 1), Lzw(3));
  g.GraphicControl(0, 5, -1).Image(18, 12, 12, 10, Pattern(12, 10, 5, 2), Lzw(3));
  g.GraphicControl(2, 15, 0).Image(0, 14, 16, 10, Pattern(16, 10, 4, 3), Lzw(3));
  g.Loop(3);
  return g.Trailer().Bytes();
}

}  // namespace

std::vector<BuilderGif> BuilderGifs() {
  return {
      {"transparency", Transparency(), Sets{{}, {"/B"}}},
      {"disposal", Disposal(), Sets{{}, {"/3"}, {"/T"}, {"/L"}}},
      {"fast-delays", FastDelays(), Sets{{}, {"/T"}, {"/T", "/B"}}},
      {"interlaced", Interlaced(), Sets{{}}},
      {"local-tables", LocalTables(), Sets{{}, {"/B"}}},
      {"past-the-table", PastTheTable(), Sets{{}, {"/B"}}},
      {"clipped", Clipped(), Sets{{}, {"/B"}}},
      {"outside", Outside(), Sets{{}, {"/B"}}},
      {"too-high", TooHigh(), Sets{{}}},
      {"trim", Trim(), Sets{{"/C"}, {"/C", "/G"}, {"/B", "/C"}}},
      {"background", Background(), Sets{{}, {"/G"}, {"/G", "/B"}}},
      {"background-past-the-table", BackgroundPastTheTable(), Sets{{"/G"}}},
      {"no-table", NoTable(), Sets{{}, {"/G"}, {"/B"}}},
      {"border-256", Border256(), Sets{{"/B"}, {}}},
      {"large", Large(), Sets{{}}},
      {"loop-twice", LoopTwice(), Sets{{"/L"}, {"/L", "/T"}, {"/L", "/3"}}},
  };
}

}  // namespace playercases
