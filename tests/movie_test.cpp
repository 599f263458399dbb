// Whole movies from GIF files, through the conversion job.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <string>
#include <vector>

#include "ConvertAndCheck.h"
#include "ConvertHarness.h"
#include "FaultFixtures.h"
#include "support/Files.h"
#include "support/GifBuilder.h"
#include "support/SwfReader.h"

using namespace movitra;

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::GifBuilder;
using testsupport::ImageOptions;
namespace ts = testsupport;

using Options = Switches;

struct Movie {
  ts::SwfMovie swf;
  std::vector<int> codes;  // tag codes, End included
  std::vector<ts::SwfBitmap> bitmaps;
  std::vector<ts::SwfShape> shapes;
  std::vector<ts::SwfPlace> places;
  std::vector<ts::SwfRemove> removes;
  size_t fileSize = 0;
  Bytes bytes;
};

Movie Convert(const Bytes& gif, const Options& o = {}, const TestBounds& bounds = {}) {
  KeepAsFuzzSeed(gif);
  ts::TempDir dir;
  ts::WriteFile(dir.File("in.gif"), gif);
  ConvertRequest request{GifSource::File(dir.File("in.gif")), MovieSink::File(dir.File("in.swf")), o};
  request.testBounds = bounds;
  const ConvertResult result = movitra::Convert(request);
  EXPECT_TRUE(result.Written()) << result.writeError;
  const Bytes bytes = ts::ReadFile(dir.File("in.swf"));
  Movie movie;
  movie.fileSize = bytes.size();
  movie.bytes = bytes;
  std::string error;
  EXPECT_TRUE(ts::ParseSwf(bytes, movie.swf, error)) << error;
  movie.codes = ts::TagCodes(movie.swf);
  for (const ts::SwfTag& tag : movie.swf.tags) {
    bool ok = true;
    if (tag.code == ts::kTagDefineBitsLossless || tag.code == ts::kTagDefineBitsLossless2) {
      ok = ts::DecodeBitsLossless(tag, movie.bitmaps.emplace_back(), error);
    } else if (tag.code == ts::kTagDefineShape) {
      ok = ts::DecodeDefineShape(tag, movie.shapes.emplace_back(), error);
    } else if (tag.code == ts::kTagPlaceObject || tag.code == ts::kTagPlaceObject2) {
      ok = ts::DecodePlace(tag, movie.places.emplace_back(), error);
    } else if (tag.code == ts::kTagRemoveObject) {
      ok = ts::DecodeRemove(tag, movie.removes.emplace_back(), error);
    }
    EXPECT_TRUE(ok) << "tag " << tag.code << ": " << error;
  }
  return movie;
}

void ExpectWellFormed(const Movie& movie, bool tenFramesASecond = true) {
  std::string error;
  EXPECT_TRUE(ts::CheckMovie(movie.swf, error)) << error;
  EXPECT_EQ(movie.swf.fileLength, movie.fileSize);
  EXPECT_EQ(movie.swf.version, 2);
  if (tenFramesASecond) {
    EXPECT_EQ(movie.swf.frameRateRaw, 0x0A00);
  }
}

ImageOptions Lzw(int minCodeSize) {
  ImageOptions o;
  o.lzw.minCodeSize = minCodeSize;
  return o;
}

enum : int { End = 0, Show = 1, Shape = 2, Place = 4, Remove = 5, Background = 9, Bits = 20, Place2 = 26, Bits2 = 36 };

TEST(Movie, TwoImagesWithDisposal) {
  GifBuilder gif;
  gif.Header().Screen(40, 30, 2).ColorTable({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, 2);
  gif.GraphicControl(2, 20, -1).Image(0, 0, 40, 30, Bytes(1200, 1), Lzw(2));
  gif.GraphicControl(0, 5, -1).Image(0, 0, 40, 30, Bytes(1200, 2), Lzw(2)).Trailer();
  const Movie movie = Convert(gif.Bytes());
  ExpectWellFormed(movie);
  EXPECT_EQ(movie.codes, (std::vector<int>{Bits, Shape, Place, Show, Show, Remove, Bits, Shape, Place, Show, End}));
  EXPECT_EQ(movie.swf.frame.xMin, 0);
  EXPECT_EQ(movie.swf.frame.xMax, 800);
  EXPECT_EQ(movie.swf.frame.yMin, 0);
  EXPECT_EQ(movie.swf.frame.yMax, 600);
  EXPECT_EQ(movie.swf.frameCount, 3);
  ASSERT_EQ(movie.bitmaps.size(), 2u);
  EXPECT_EQ(movie.bitmaps[0].id, 1);
  EXPECT_EQ(movie.shapes[0].id, 2);
  EXPECT_EQ(movie.places[0].depth, 1);
  EXPECT_EQ(movie.places[0].characterId, 2);
  EXPECT_EQ(movie.removes[0].depth, 1);
  EXPECT_EQ(movie.removes[0].characterId, 2);
  EXPECT_EQ(movie.bitmaps[1].id, 3);
  EXPECT_EQ(movie.shapes[1].id, 4);
  EXPECT_EQ(movie.places[1].depth, 3);
  EXPECT_EQ(movie.bitmaps[1].pixels, Bytes(1200, 2));
  EXPECT_FALSE(movie.bitmaps[0].alpha);
  EXPECT_EQ(movie.bitmaps[0].colorCount, 4);
}

TEST(Movie, DelayGivesShowFramesAndDisposalRemoval) {
  struct Case {
    int delay, disposal, frames;
    bool removed;
  };
  for (const Case& c : {Case{0, 0, 1, false},
                        {5, 1, 1, false},
                        {10, 2, 1, true},
                        {19, 3, 1, true},
                        {20, 4, 2, false},
                        {100, 7, 10, false},
                        {255, 2, 25, true}}) {
    GifBuilder gif;
    gif.Header().Screen(4, 4, 1).ColorTable({}, 1).GraphicControl(c.disposal, c.delay, -1);
    gif.Image(0, 0, 4, 4, Bytes(16, 1), Lzw(2)).Trailer();
    const Movie movie = Convert(gif.Bytes());
    ExpectWellFormed(movie);
    std::vector<int> expected = {Bits, Shape, Place};
    expected.insert(expected.end(), c.frames, Show);
    if (c.removed) expected.push_back(Remove);
    expected.push_back(End);
    EXPECT_EQ(movie.codes, expected) << "delay " << c.delay << " disposal " << c.disposal;
    EXPECT_EQ(movie.swf.frameCount, c.frames);
  }
}

TEST(Movie, PlacementTagFollowsTheTagVersion) {
  GifBuilder gif;
  gif.Header().Screen(4, 4, 1).ColorTable({}, 1).Image(0, 0, 4, 4, Bytes(16, 1), Lzw(2)).Trailer();
  Options o;
  o.placeObject2 = true;
  const Movie movie = Convert(gif.Bytes(), o);
  ExpectWellFormed(movie);
  EXPECT_EQ(movie.codes, (std::vector<int>{Bits, Shape, Place2, Show, End}));
  EXPECT_EQ(movie.swf.version, 2);
  EXPECT_EQ(movie.places[0].flags, 0x06);
}

TEST(Movie, CanvasReachesTheFramesAndNoLess) {
  struct Case {
    int screenW, screenH, left, top, width, height, canvasW, canvasH;
  };
  for (const Case& c : {Case{10, 10, 0, 0, 10, 10, 18, 18},
                        {200, 100, 0, 0, 200, 100, 200, 100},
                        {300, 300, 250, 20, 30, 290, 280, 300}}) {  // the last clipped to the screen
    GifBuilder gif;
    gif.Header().Screen(c.screenW, c.screenH, 1).ColorTable({}, 1);
    gif.Image(c.left, c.top, c.width, c.height, Bytes(size_t(c.width) * c.height, 1), Lzw(2)).Trailer();
    const Movie movie = Convert(gif.Bytes());
    ExpectWellFormed(movie);
    EXPECT_EQ(movie.swf.frame.xMax, 20 * c.canvasW);
    EXPECT_EQ(movie.swf.frame.yMax, 20 * c.canvasH);
  }
}

TEST(Movie, ShapeShowsTheBitmapAtItsPosition) {
  GifBuilder gif;
  gif.Header().Screen(40, 30, 1).ColorTable({}, 1).Image(10, 5, 20, 7, Bytes(140, 1), Lzw(2)).Trailer();
  const Movie movie = Convert(gif.Bytes());
  ExpectWellFormed(movie);
  const ts::SwfShape& shape = movie.shapes.at(0);
  EXPECT_EQ(shape.bounds.xMin, 200);
  EXPECT_EQ(shape.bounds.xMax, 600);
  EXPECT_EQ(shape.bounds.yMin, 100);
  EXPECT_EQ(shape.bounds.yMax, 240);
  ASSERT_EQ(shape.fills.size(), 2u);
  EXPECT_EQ(shape.fills[0].bitmapId, 65535);
  EXPECT_EQ(shape.fills[1].bitmapId, 1);
  EXPECT_EQ(shape.fills[1].type, 0x41);
  EXPECT_EQ(shape.fills[1].matrix.scaleX, 0x140000);
  EXPECT_EQ(shape.fills[1].matrix.scaleY, 0x140000);
  EXPECT_EQ(shape.fills[1].matrix.translateX, 200);
  EXPECT_EQ(shape.fills[1].matrix.translateY, 100);
}

// A 16-colour image without transparency, then one with a 256-entry local
// table, then one with a 4-entry local table.
Bytes BorderSequence() {
  GifBuilder gif;
  gif.Header().Screen(6, 6, 4).ColorTable({}, 4);
  gif.Image(1, 1, 3, 2, Bytes(6, 5), Lzw(4));
  ImageOptions full = Lzw(8);
  full.localBits = 8;
  gif.Image(1, 1, 3, 2, Bytes(6, 5), full);
  ImageOptions small = Lzw(2);
  small.localBits = 2;
  gif.Image(1, 1, 3, 2, Bytes(6, 1), small).Trailer();
  return gif.Bytes();
}

TEST(Movie, BorderRingInTheFirstIndexPastTheTable) {
  Options o;
  o.border = true;
  const Movie movie = Convert(BorderSequence(), o);
  ExpectWellFormed(movie);
  ASSERT_EQ(movie.bitmaps.size(), 3u);
  const ts::SwfBitmap& first = movie.bitmaps[0];
  EXPECT_TRUE(first.alpha);
  EXPECT_EQ(first.colorCount, 17);
  EXPECT_EQ(first.palette[16].a, 0);
  EXPECT_EQ(first.palette[5].a, 255);
  EXPECT_EQ(first.width, 5);
  EXPECT_EQ(first.height, 4);
  EXPECT_EQ(first.pixels, (Bytes{16, 16, 16, 16, 16, 16, 5, 5, 5, 16, 16, 5, 5, 5, 16, 16, 16, 16, 16, 16}));
  EXPECT_EQ(movie.shapes[0].bounds.xMin, 0);
  EXPECT_EQ(movie.shapes[0].bounds.yMin, 0);
  // A full table leaves no index for the ring: off for this image and all
  // later ones of the file, a smaller table included.
  for (int i : {1, 2}) {
    EXPECT_FALSE(movie.bitmaps[i].alpha) << i;
    EXPECT_EQ(movie.bitmaps[i].width, 3) << i;
    EXPECT_EQ(movie.bitmaps[i].height, 2) << i;
  }
  EXPECT_EQ(movie.bitmaps[1].colorCount, 256);
  EXPECT_EQ(movie.bitmaps[2].colorCount, 4);
  // The next file starts with the option on again.
  EXPECT_EQ(Convert(BorderSequence(), o).bitmaps[0].width, 5);
}

TEST(Movie, BorderKeepsAnImagesOwnTransparentIndex) {
  GifBuilder gif;
  gif.Header().Screen(4, 4, 2).ColorTable({}, 2).GraphicControl(0, 0, 3);
  gif.Image(0, 0, 2, 2, {1, 3, 3, 1}, Lzw(2)).Trailer();
  Options o;
  o.border = true;
  const Movie movie = Convert(gif.Bytes(), o);
  ExpectWellFormed(movie);
  const ts::SwfBitmap& bitmap = movie.bitmaps.at(0);
  EXPECT_EQ(bitmap.colorCount, 4);
  EXPECT_EQ(bitmap.palette[3].a, 0);
  EXPECT_EQ(bitmap.pixels, (Bytes{3, 3, 3, 3, 3, 1, 3, 3, 3, 3, 1, 3, 3, 3, 3, 3}));
  EXPECT_EQ(movie.shapes[0].bounds.xMin, -20);
  EXPECT_EQ(movie.shapes[0].bounds.yMin, -20);
}

TEST(Movie, TransparentIndexOutsideTheTableIsIgnored) {
  GifBuilder gif;
  gif.Header().Screen(2, 2, 1).ColorTable({0x102030, 0x405060}, 1).GraphicControl(0, 0, 7);
  gif.Image(0, 0, 2, 2, {0, 1, 1, 0}, Lzw(2));
  gif.GraphicControl(0, 0, 9).Image(0, 0, 2, 2, {0, 1, 1, 0}, Lzw(2)).Trailer();
  Options o;
  const Movie plain = Convert(gif.Bytes(), o);
  ExpectWellFormed(plain);
  EXPECT_FALSE(plain.bitmaps.at(0).alpha);
  EXPECT_EQ(plain.bitmaps.at(0).colorCount, 2);
  // With the border, the ignored index leaves room for the ring's own.
  o.border = true;
  const Movie bordered = Convert(gif.Bytes(), o);
  ExpectWellFormed(bordered);
  EXPECT_TRUE(bordered.bitmaps.at(1).alpha);
  EXPECT_EQ(bordered.bitmaps.at(1).colorCount, 3);
  EXPECT_EQ(bordered.bitmaps.at(1).palette[2].a, 0);
}

// Indices past the image's colour table: the bitmap's table grows to hold
// the highest one, the new entries opaque black; a transparent index there
// holds, and the border's ring index comes after all of them.
TEST(Movie, IndicesPastTheColourTable) {
  struct Case {
    const char* name;
    int tableBits;  // 0: no colour table at all
    int transparent;
    Bytes indices;  // one row
    bool border;
    int colorCount;  // of the bitmap
    std::vector<int> clear;  // transparent palette entries
    int width;       // of the bitmap
  };
  const std::vector<Case> cases = {
      {"past the table", 2, -1, {1, 6, 2}, false, 7, {}, 3},
      {"transparent index just past the table", 4, 16, {16, 3, 16, 16}, false, 17, {16}, 4},
      {"ring after the highest index", 2, -1, {1, 6}, true, 8, {7}, 4},
      {"transparent index past the highest ignored", 2, 9, {1, 5}, false, 6, {}, 2},
      {"no colour table", 0, -1, {0, 2}, false, 3, {}, 2},
      {"highest index 255 leaves no ring", 1, -1, {1, 255}, true, 256, {}, 2},
  };
  for (const Case& c : cases) {
    const int width = static_cast<int>(c.indices.size());
    GifBuilder gif;
    gif.Header().Screen(width, 1, c.tableBits);
    if (c.tableBits != 0) gif.ColorTable({0x808080, 0x818181, 0x828282, 0x838383}, c.tableBits);
    if (c.transparent >= 0) gif.GraphicControl(0, 0, c.transparent);
    gif.Image(0, 0, width, 1, c.indices, Lzw(8)).Trailer();
    Options o;
    o.border = c.border;
    const Movie movie = Convert(gif.Bytes(), o);
    ExpectWellFormed(movie);
    ASSERT_EQ(movie.bitmaps.size(), 1u) << c.name;
    const ts::SwfBitmap& bitmap = movie.bitmaps[0];
    EXPECT_FALSE(bitmap.indexOutsidePalette) << c.name;
    EXPECT_EQ(bitmap.colorCount, c.colorCount) << c.name;
    EXPECT_EQ(bitmap.width, c.width) << c.name;
    EXPECT_EQ(bitmap.alpha, !c.clear.empty()) << c.name;
    const int tableSize = c.tableBits == 0 ? 1 : 1 << c.tableBits;
    for (int i = 0; i < bitmap.colorCount; ++i) {
      const ts::SwfRgba& entry = bitmap.palette[static_cast<size_t>(i)];
      const bool clear = std::count(c.clear.begin(), c.clear.end(), i) != 0;
      EXPECT_EQ(entry.a, clear ? 0 : 255) << c.name << ", entry " << i;
      if (!clear && (i >= tableSize || c.tableBits == 0)) {
        EXPECT_EQ(entry.r | entry.g | entry.b, 0) << c.name << ", entry " << i << " is black";
      } else if (!clear && i < 4) {
        EXPECT_EQ(entry.r, 0x80 + i) << c.name << ", entry " << i;
      }
    }
  }
}

// The frame that cannot be compressed (any zlib error; a compression level
// zlib refuses stands in for one) keeps its time but shows nothing and
// does not widen the stage.
TEST(Movie, BitmapThatCannotBeCompressedLeavesOnlyItsFrames) {
  GifBuilder gif;
  gif.Header().Screen(30, 20, 1).ColorTable({}, 1).GraphicControl(2, 20, -1);
  gif.Image(0, 0, 30, 20, Bytes(600, 1), Lzw(2)).Trailer();
  const ConvertRun run = RunConverter(gif.Bytes(), [](ConvertRequest& r) { r.testBounds.compressionLevel = 42; });
  EXPECT_EQ(run.body, (Bytes{0x40, 0x00, 0x40, 0x00, 0x00, 0x00}));
  EXPECT_EQ(run.facts.frames, 2);
  EXPECT_EQ(run.facts.width, 18) << "no frame reaches into the stage: the least stage";
  EXPECT_EQ(run.facts.height, 18);
  EXPECT_EQ(run.facts.images, 1);
}

// The sum of the images' areas, clipped to the screen, is bounded per file:
// the image that would pass the budget ends the file, frames and all; a
// screen larger than the budget ends it at its first image.
TEST(Movie, PixelBudgetEndsTheFileBeforeTheImageThatPassesIt) {
  GifBuilder gif;
  gif.Header().Screen(10, 10, 1).ColorTable({}, 1);
  gif.Image(0, 0, 10, 10, Bytes(100, 1), Lzw(2));     // 100
  gif.Image(8, 8, 4, 4, Bytes(16, 1), Lzw(2));        // clipped to 2 x 2: 4
  gif.Image(0, 0, 2, 2, Bytes(4, 1), Lzw(2)).Trailer();  // 4
  struct Case {
    uint64_t budget;
    int images;
    std::string problem;
  };
  for (const Case& c : {Case{108, 3, ""}, Case{107, 2, "image 3: the file's images cover more than 107 pixels"},
                        Case{103, 1, "image 2: the file's images cover more than 103 pixels"},
                        Case{99, 0, "image 1: the file's images cover more than 99 pixels"}}) {
    const ConvertRun run = RunConverter(gif.Bytes(), [&c](ConvertRequest& r) { r.pixelBudget = c.budget; });
    EXPECT_EQ(run.images.size(), size_t(c.images)) << "budget " << c.budget;
    EXPECT_EQ(run.facts.frames, c.images) << "budget " << c.budget;
    EXPECT_EQ(run.problem, c.problem) << "budget " << c.budget;
  }
  // A small first image on a screen past the budget.
  GifBuilder large;
  large.Header().Screen(100, 100, 1).ColorTable({}, 1).Image(0, 0, 2, 2, Bytes(4, 1), Lzw(2)).Trailer();
  const ConvertRun run = RunConverter(large.Bytes(), [](ConvertRequest& r) { r.pixelBudget = 9999; });
  EXPECT_TRUE(run.images.empty());
  EXPECT_EQ(run.problem, "image 1: its screen of 10000 pixels is larger than the 9999 allowed");
}

// /T: the rate from the greatest common divisor of the effective delays
// (0 and 1 count as 10), and every image starting at the frame nearest its
// time in the GIF (halves up).
TEST(Movie, TrueTimingFollowsTheDelays) {
  struct Case {
    const char* name;
    std::vector<int> delays;
    int rate;  // 8.8 fixed point
    std::vector<int> frames;  // per image
    bool sameAsWithout;
  };
  const std::vector<Case> cases = {
      {"tenths", {10, 10, 20, 100}, 0x0A00, {1, 1, 2, 10}, true},
      {"no delays", {0, 1, 0}, 0x0A00, {1, 1, 1}, true},
      {"twentieths", {5, 5, 5}, 0x1400, {1, 1, 1}, false},
      {"0 and 1 as 10 beside 5", {5, 0, 1, 15}, 0x1400, {1, 2, 2, 3}, false},
      {"at most 50 a second", {3, 4, 7}, 0x3200, {2, 2, 3}, false},
      {"at least 1 a second", {300, 600}, 0x0100, {3, 6}, false},
      {"thirds of tenths", {30, 60, 90}, 0x0355, {1, 2, 3}, false},
  };
  for (const Case& c : cases) {
    GifBuilder gif;
    gif.Header().Screen(4, 4, 1).ColorTable({}, 1);
    for (int delay : c.delays) gif.GraphicControl(0, delay, -1).Image(0, 0, 4, 4, Bytes(16, 1), Lzw(2));
    Options o;
    o.timing = true;
    const Movie movie = Convert(gif.Trailer().Bytes(), o);
    ExpectWellFormed(movie, false);
    EXPECT_EQ(movie.swf.frameRateRaw, c.rate) << c.name;
    std::vector<int> frames;
    for (int code : movie.codes) {
      if (code == Place) frames.push_back(0);
      if (code == Show) ++frames.back();
    }
    EXPECT_EQ(frames, c.frames) << c.name;
    const Movie without = Convert(gif.Bytes());
    EXPECT_EQ(movie.bytes == without.bytes, c.sameAsWithout) << c.name;
  }
}

// Only the images the conversion converts set the rate: one that the
// geometry guard refuses does not.
TEST(Movie, TrueTimingCountsOnlyConvertedImages) {
  GifBuilder gif;
  gif.Header().Screen(4, 4, 1).ColorTable({}, 1);
  gif.GraphicControl(0, 20, -1).Image(0, 0, 4, 4, Bytes(16, 1), Lzw(2));
  gif.GraphicControl(0, 3, -1).Image(5, 0, 1, 1, {1}, Lzw(2)).Trailer();
  Options o;
  o.timing = true;
  const Movie movie = Convert(gif.Bytes(), o);
  EXPECT_EQ(movie.swf.frameRateRaw, 0x0500);
  EXPECT_EQ(movie.swf.frameCount, 1);
}

// The header's frame count stays clamped at 65535 with /T too.
TEST(Movie, TrueTimingKeepsTheFrameCountClamp) {
  GifBuilder gif;
  gif.Header().Screen(1, 1, 1).ColorTable({}, 1);
  for (int delay : {65535, 65535, 2}) gif.GraphicControl(0, delay, -1).Image(0, 0, 1, 1, {1}, Lzw(2));
  Options o;
  o.timing = true;
  const Movie movie = Convert(gif.Trailer().Bytes(), o);
  ExpectWellFormed(movie, false);
  EXPECT_EQ(movie.swf.frameRateRaw, 0x3200);
  EXPECT_EQ(std::count(movie.codes.begin(), movie.codes.end(), Show), 32768 + 32767 + 1);
  EXPECT_EQ(movie.swf.frameCount, 65535);
}

TEST(Movie, TrimIndexIsTheBackgroundOnlyWithTheBackgroundOption) {
  // Background index 2; a frame of index 2 with content in the middle and a
  // uniform column of index 1 on the left.
  GifBuilder gif;
  gif.Header().Screen(5, 3, 2, 2).ColorTable({0x000000, 0x111111, 0x222222, 0x333333}, 2);
  gif.Image(0, 0, 5, 3, {1, 2, 2, 2, 2, 1, 2, 3, 2, 2, 1, 2, 2, 2, 2}, Lzw(2)).Trailer();
  Options o;
  o.trim = true;
  Movie movie = Convert(gif.Bytes(), o);  // every uniform line is blank
  EXPECT_EQ(movie.bitmaps.at(0).width, 1);
  EXPECT_EQ(movie.bitmaps.at(0).height, 3);
  EXPECT_EQ(movie.shapes.at(0).bounds.xMin, 40);
  o.background = true;
  movie = Convert(gif.Bytes(), o);  // only lines of index 2 are blank
  ExpectWellFormed(movie);
  EXPECT_EQ(movie.codes.front(), Background);
  EXPECT_EQ(movie.bitmaps.at(0).width, 3);
  EXPECT_EQ(movie.bitmaps.at(0).height, 3);
  EXPECT_EQ(movie.shapes.at(0).bounds.xMin, 0);
}

TEST(Movie, TrimmingAScreenSizedImageAtAnOffsetReadsOnlyTheScreen) {
  // Declared as large as the screen but placed at (3, 1): clipped to the
  // screen, and trimmed like any screen-sized image.
  GifBuilder gif;
  gif.Header().Screen(6, 4, 2).ColorTable({}, 2);
  gif.Image(3, 1, 6, 4, Bytes(24, 3), Lzw(2)).Trailer();
  Options o;
  o.trim = true;
  const Movie movie = Convert(gif.Bytes(), o);
  ExpectWellFormed(movie);
  EXPECT_EQ(movie.bitmaps.at(0).width, 3);
  EXPECT_EQ(movie.bitmaps.at(0).height, 3);
  EXPECT_EQ(movie.bitmaps.at(0).pixels, Bytes(9, 3));
  EXPECT_EQ(movie.shapes.at(0).bounds.xMin, 60);
  EXPECT_EQ(movie.shapes.at(0).bounds.yMin, 20);
}

TEST(Movie, EmptyFramesKeepTheirTimeButShowNothing) {
  GifBuilder gif;
  gif.Header().Screen(20, 20, 1).ColorTable({}, 1);
  gif.GraphicControl(2, 30, -1).Image(5, 5, 0, 4, {}, Lzw(2));               // no width
  gif.GraphicControl(2, 0, -1).Image(3, 60000, 4, 4, Bytes(16, 1), Lzw(2));  // below the screen
  gif.Image(20, 0, 4, 4, Bytes(16, 1), Lzw(2));                              // right of the screen
  gif.Image(2, 2, 2, 2, Bytes(4, 1), Lzw(2)).Trailer();
  const Movie movie = Convert(gif.Bytes());
  ExpectWellFormed(movie);
  EXPECT_EQ(movie.codes, (std::vector<int>{Show, Show, Show, Show, Show, Bits, Shape, Place, Show, End}));
  EXPECT_EQ(movie.swf.frameCount, 6);
  EXPECT_EQ(movie.bitmaps.at(0).id, 7) << "ids advance past the empty frames";
  EXPECT_EQ(movie.swf.frame.xMax, 360);
}

TEST(Movie, WideImagesShowWhole) {
  const int width = 4000;
  GifBuilder gif;
  gif.Header().Screen(width, 2, 1).ColorTable({}, 1).Image(0, 0, width, 2, Bytes(2 * width, 1), Lzw(2)).Trailer();
  const Movie movie = Convert(gif.Bytes());
  ExpectWellFormed(movie);
  EXPECT_EQ(movie.shapes.at(0).bounds.xMax, 20 * width);
  EXPECT_EQ(movie.swf.frame.xMax, 20 * width);
}

TEST(Movie, FrameCountIsClampedAt65535) {
  GifBuilder gif;
  gif.Header().Screen(1, 1, 1).ColorTable({}, 1);
  for (int i = 0; i < 11; ++i) gif.GraphicControl(0, 65535, -1).Image(0, 0, 1, 1, {1}, Lzw(2));
  const Movie movie = Convert(gif.Trailer().Bytes());
  ExpectWellFormed(movie);
  EXPECT_EQ(movie.swf.frameCount, 65535);
  EXPECT_EQ(std::count(movie.codes.begin(), movie.codes.end(), Show), 11 * 6553);
  EXPECT_EQ(movie.swf.fileLength, movie.fileSize);
}

TEST(Movie, CharacterIdsStopBefore65535) {
  // 32767 images use bitmap ids 1 to 65533; the file ends before the next.
  GifBuilder gif;
  gif.Header().Screen(1, 1, 1).ColorTable({}, 1);
  const ImageOptions o = Lzw(2);
  for (int i = 0; i < 32768; ++i) gif.Image(0, 0, 1, 1, {1}, o);
  const Movie movie = Convert(gif.Trailer().Bytes());
  ExpectWellFormed(movie);
  ASSERT_EQ(movie.bitmaps.size(), 32767u);
  EXPECT_EQ(movie.bitmaps.back().id, 65533);
  EXPECT_EQ(movie.shapes.back().id, 65534);
  EXPECT_EQ(movie.places.back().depth, 65533);
  EXPECT_EQ(movie.swf.frameCount, 32767);
}

// A GIF without images gives the empty movie; an input that cannot be read
// gives none.
TEST(Movie, EmptyGifGivesTheEmptyMovieAndAMissingOneNone) {
  ts::TempDir dir;
  ts::WriteFile(dir.File("empty.gif"), Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0x3B});
  Options o;
  o.border = o.background = o.trim = true;
  ASSERT_TRUE(ConvertFileTo(dir.File("empty.gif"), dir.File("empty.swf"), o).Written());
  EXPECT_EQ(ts::ReadFile(dir.File("empty.swf")), (Bytes{0x46, 0x57, 0x53, 0x02, 0x14, 0x00, 0x00, 0x00, 0x50, 0x00,
                                                        0xB4, 0x00, 0x0B, 0x40, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00}));
  const ConvertResult missing = ConvertFileTo(dir.File("absent.gif"), dir.File("absent.swf"), o);
  EXPECT_EQ(missing.refusal.kind, ProblemKind::kCannotRead);
  EXPECT_EQ(missing.refusal.error, ENOENT);
  EXPECT_EQ(DescribeProblem(missing.refusal), "No such file or directory");
  EXPECT_FALSE(ts::FileExists(dir.File("absent.swf")));
}

}  // namespace

namespace {

// Without files (the browser's way) a GIF gives the very movie its file
// gives, with every switch; what is no GIF is refused by both.
TEST(Movie, BytesInBytesOutGivesTheFilesMovie) {
  GifBuilder gif;
  gif.Header().Screen(40, 30, 2, 1).ColorTable({0x102030, 0x405060}, 2).GraphicControl(2, 20, 1);
  gif.Image(3, 2, 20, 10, Bytes(200, 1), Lzw(2)).GraphicControl(0, 5, -1).Image(0, 0, 40, 30, Bytes(1200, 2), Lzw(2));
  const Bytes gifBytes = gif.Trailer().Bytes();
  const Bytes notGif = {'G', 'I', 'X', 0, 1, 2};
  for (const Bytes* in : {&gifBytes, &notGif}) {
    const Bytes& input = *in;
    for (int bits = 0; bits < 32; ++bits) {
      const Options o = SwitchesOf(static_cast<uint8_t>(bits));
      ts::TempDir dir;
      ts::WriteFile(dir.File("in.gif"), input);
      const ConvertResult file = ConvertFileTo(dir.File("in.gif"), dir.File("in.swf"), o);
      Bytes movie;
      const ConvertResult result = movitra::Convert({GifSource::Bytes(input.data(), input.size()),
                                                     MovieSink::Memory(movie), o});
      if (in == &notGif) {
        EXPECT_EQ(file.refusal.kind, ProblemKind::kNotAGif);
        EXPECT_EQ(result.refusal.kind, ProblemKind::kNotAGif);
        EXPECT_TRUE(movie.empty());
        EXPECT_FALSE(ts::FileExists(dir.File("in.swf")));
        continue;
      }
      ASSERT_TRUE(file.Written());
      EXPECT_TRUE(result.Written());
      EXPECT_EQ(movie, ts::ReadFile(dir.File("in.swf"))) << "switches " << bits;
      EXPECT_EQ(result.warning, "");
    }
  }
}

// The file length field is 32-bit: a movie longer than it (a shorter
// bound stands in for it here) is a write failure, never a movie that lies
// about its length, whether the body alone passes it or only the header
// with it.
TEST(Movie, MovieTooLongForTheLengthFieldIsAWriteFailure) {
  GifBuilder gif;
  gif.Header().Screen(8, 8, 1).ColorTable({}, 1);
  for (int i = 0; i < 4; ++i) gif.Image(0, 0, 8, 8, Bytes(64, 1), Lzw(2));
  const Bytes input = gif.Trailer().Bytes();
  const Movie whole = Convert(input);
  for (const uint64_t limit : {uint64_t{40}, uint64_t(whole.fileSize - 1), uint64_t(whole.fileSize - 2)}) {
    ts::TempDir dir;
    ts::WriteFile(dir.File("in.gif"), input);
    ts::WriteFile(dir.File("in.swf"), kEarlierMovie);
    TestBounds bounds;
    bounds.maxFileLength = limit;
    ConvertRequest request{GifSource::File(dir.File("in.gif")), MovieSink::File(dir.File("in.swf"))};
    request.testBounds = bounds;
    const ConvertResult result = movitra::Convert(request);
    EXPECT_EQ(result.writeError, EFBIG) << "limit " << limit;
    EXPECT_EQ(ts::ListDir(dir.path()), (std::vector<std::string>{"in.gif", "in.swf"})) << "limit " << limit;
    EXPECT_EQ(ts::ReadFile(dir.File("in.swf")), kEarlierMovie) << "limit " << limit;
    Bytes movie;
    request.source = GifSource::Bytes(input.data(), input.size());
    request.sink = MovieSink::Memory(movie);
    EXPECT_EQ(movitra::Convert(request).writeError, EFBIG) << "limit " << limit;
    EXPECT_TRUE(movie.empty()) << "limit " << limit;
  }
  TestBounds bounds;
  bounds.maxFileLength = whole.fileSize;
  EXPECT_TRUE(Convert(input, {}, bounds).bytes == whole.bytes);
}

// The conversion gives up as soon as the body passes the length field: the
// rest of the file is not converted for nothing.
TEST(Movie, ConversionStopsOnceTheBodyPassesTheLengthField) {
  GifBuilder gif;
  gif.Header().Screen(8, 8, 1).ColorTable({}, 1);
  for (int i = 0; i < 4; ++i) gif.Image(0, 0, 8, 8, Bytes(64, 1), Lzw(2));
  const ConvertRun run = RunConverter(gif.Trailer().Bytes(), [](ConvertRequest& r) { r.testBounds.maxFileLength = 40; });
  EXPECT_EQ(run.facts.images, 1) << "only the first image was converted";
}

}  // namespace

namespace {

// Fuzz inputs whose streams name codes above the table, the kind that once
// led a copy shortcut of the decoder astray: every pixel as the plain
// reference decoder places it.
TEST(Movie, CorruptCodesDecodeAsThePlainReference) {
  for (int i = 1; i <= 3; ++i) {
    const std::string path =
        std::string(MOVITRA_SOURCE_DIR) + "/fuzz/regressions/corrupt-codes-" + std::to_string(i) + ".bin";
    const Bytes input = ts::ReadFile(path);
    ASSERT_FALSE(input.empty()) << path;
    EXPECT_GT(ExpectDecodedAsTheReference(Bytes(input.begin() + 1, input.end()), path), 0u);  // behind the switch byte
  }
}

}  // namespace

namespace {

// /L: how often the movie plays, from the first looping extension read
// before reading stops: none once, 0 forever (the movie as without /L), n
// n + 1 times; the movie as without /L too when it would pass 65535 frames.
TEST(Movie, LoopCountDecidesHowOftenTheMoviePlays) {
  auto loop = [](std::vector<Bytes> blocks, const std::string& id = "NETSCAPE", const std::string& code = "2.0") {
    return [=](GifBuilder& g) { g.Application(id, code, blocks); };
  };
  using Part = std::function<void(GifBuilder&)>;
  struct Case {
    const char* name;
    std::vector<Part> before, after;  // extensions before the images, and between them and the trailer
    int cycles;                       // 0: the movie without /L
    int images = 3;
    int disposal = 0;
    bool timing = false;
    bool afterTrailer = false;
  };
  const std::vector<Case> cases = {
      {"no extension", {}, {}, 1},
      {"n = 0", {loop({{1, 0, 0}})}, {}, 0},
      {"n = 1", {loop({{1, 1, 0}})}, {}, 2},
      {"n = 2", {loop({{1, 2, 0}})}, {}, 3},
      {"n = 65535", {loop({{1, 0xFF, 0xFF}})}, {}, 0},
      {"ANIMEXTS1.0", {loop({{1, 1, 0}}, "ANIMEXTS", "1.0")}, {}, 2},
      {"other case", {loop({{1, 1, 0}}, "netscape", "2.0")}, {}, 1},
      {"other application first", {loop({{1, 5, 0}}, "XMPDataX", "MP "), loop({{1, 1, 0}})}, {}, 2},
      {"sub-block shorter than 3 first", {loop({{1, 5}}), loop({{1, 2, 0}})}, {}, 3},
      {"first byte not 1 first", {loop({{2, 5, 0}}), loop({{1, 1, 0}})}, {}, 2},
      {"count in a second sub-block", {loop({{3, 0, 0}, {1, 1, 0}})}, {}, 1},
      {"two extensions", {loop({{1, 1, 0}}), loop({{1, 3, 0}})}, {}, 2},
      {"after the images", {}, {loop({{1, 2, 0}})}, 3},
      {"after the trailer", {}, {loop({{1, 2, 0}})}, 1, 3, 0, false, true},
      {"one image, n = 2", {loop({{1, 2, 0}})}, {}, 3, 1},
      {"disposal 2 on every image", {loop({{1, 1, 0}})}, {}, 2, 3, 2},
      {"with /T", {loop({{1, 1, 0}})}, {}, 2, 3, 0, true},
      {"past 65535 frames", {loop({{1, 0x00, 0x30}})}, {}, 0},  // 12289 cycles of 6 frames
      {"just within 65535 frames", {loop({{1, 0xA9, 0x2A}})}, {}, 10922},  // 10922 x 6 = 65532
      {"no images", {loop({{1, 1, 0}})}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifBuilder gif;
    gif.Header().Screen(4, 4, 1).ColorTable({0x102030, 0x405060}, 1);
    for (const Part& part : c.before) part(gif);
    for (int i = 0; i < c.images; ++i) {
      gif.GraphicControl(c.disposal, i == 1 ? 40 : 15, -1).Image(i, 0, 2, 2, Bytes(4, static_cast<uint8_t>(i % 2)), Lzw(2));
    }
    if (!c.afterTrailer) {
      for (const Part& part : c.after) part(gif);
    }
    gif.Trailer();
    if (c.afterTrailer) {
      for (const Part& part : c.after) part(gif);
    }
    Options o;
    o.timing = c.timing;
    const Movie once = Convert(gif.Bytes(), o);
    o.loop = true;
    const Movie looped = Convert(gif.Bytes(), o);
    ExpectWellFormed(looped, !c.timing);
    if (c.cycles == 0) {
      EXPECT_TRUE(looped.bytes == once.bytes) << "the movie without /L";
      continue;
    }
    const size_t frames = static_cast<size_t>(std::count(once.codes.begin(), once.codes.end(), Show));
    EXPECT_EQ(looped.swf.frameCount, c.cycles * frames);
    EXPECT_EQ(std::count(looped.codes.begin(), looped.codes.end(), Show), c.cycles * frames);
    EXPECT_EQ(looped.places.size(), c.cycles * once.places.size());
    EXPECT_EQ(looped.bitmaps.size(), once.bitmaps.size()) << "each bitmap defined once";
    // The Stop action right before the last ShowFrame, once.
    EXPECT_EQ(std::count(looped.codes.begin(), looped.codes.end(), ts::kTagDoAction), 1);
    const auto stop = std::find(looped.codes.begin(), looped.codes.end(), ts::kTagDoAction);
    EXPECT_EQ(std::find(stop + 2, looped.codes.end(), Show), looped.codes.end()) << "no ShowFrame after the last";
  }
}

// /L near its bound: C x F frames up to 65535 with one or two one-pixel
// images, the body's display tags again for every further cycle, after
// the removal of what the last cycle left placed.
TEST(Movie, LoopsUpToTheFrameBoundUnrollInFull) {
  struct Case {
    int images;
    int loopCount;  // C - 1
  };
  for (const Case c : {Case{1, 65534}, Case{2, 32766}}) {
    SCOPED_TRACE(c.images);
    GifBuilder gif;
    gif.Header().Screen(1, 1, 1).ColorTable({0x102030, 0x405060}, 1).Loop(c.loopCount);
    for (int i = 0; i < c.images; ++i) gif.Image(0, 0, 1, 1, Bytes(1, static_cast<uint8_t>(i)), Lzw(2));
    const Bytes bytes = gif.Trailer().Bytes();
    Options o;
    const Movie once = Convert(bytes, o);
    o.loop = true;
    const Movie looped = Convert(bytes, o);
    const size_t cycles = static_cast<size_t>(c.loopCount) + 1, frames = static_cast<size_t>(c.images);
    ASSERT_EQ(looped.swf.frameCount, cycles * frames);
    EXPECT_EQ(std::count(looped.codes.begin(), looped.codes.end(), Show), cycles * frames);
    EXPECT_EQ(looped.places.size(), cycles * frames);
    // Every image stays placed at its own depth: each further cycle removes
    // them all, in ascending depth.
    ASSERT_EQ(looped.removes.size(), (cycles - 1) * frames);
    for (size_t i = 0; i < looped.removes.size(); ++i) {
      ASSERT_EQ(looped.removes[i].depth, once.places[i % frames].depth) << i;
    }
    // The body's display tags and a removal per image each further cycle,
    // and the Stop action: nothing else is added.
    const size_t placeBytes = 7, removeBytes = 6, showBytes = 2, stopBytes = 4;
    EXPECT_EQ(looped.fileSize, once.fileSize + (cycles - 1) * frames * (placeBytes + removeBytes + showBytes) + stopBytes);
  }
}

// The movie of /L worked out by hand: two images, the first removed after
// its frame (disposal 2), the second shown for two; played twice.
TEST(Movie, LoopedMovieByteForByte) {
  GifBuilder gif;
  gif.Header().Screen(2, 2, 1).ColorTable({0x102030, 0x405060}, 1).Loop(1);
  gif.GraphicControl(2, 10, -1).Image(0, 0, 2, 2, Bytes(4, 1), Lzw(2));
  gif.GraphicControl(0, 20, -1).Image(0, 0, 2, 2, Bytes(4, 0), Lzw(2)).Trailer();
  Options o;
  const Movie once = Convert(gif.Bytes(), o);
  ASSERT_EQ(once.codes, (std::vector<int>{Bits, Shape, Place, Show, Remove, Bits, Shape, Place, Show, Show, End}));
  o.loop = true;
  const Movie looped = Convert(gif.Bytes(), o);

  const size_t header = static_cast<size_t>(once.swf.headerLength);
  Bytes expected(once.bytes.begin(), once.bytes.end() - 2);  // without the End tag
  const Bytes place1 = {0x05, 0x01, 0x02, 0x00, 0x01, 0x00, 0x00}, place3 = {0x05, 0x01, 0x04, 0x00, 0x03, 0x00, 0x00};
  const Bytes remove1 = {0x44, 0x01, 0x02, 0x00, 0x01, 0x00}, remove3 = {0x44, 0x01, 0x04, 0x00, 0x03, 0x00};
  const Bytes show = {0x40, 0x00}, stop = {0x02, 0x03, 0x07, 0x00}, end = {0x00, 0x00};
  for (const Bytes* part : {&remove3, &place1, &show, &remove1, &place3, &show, &stop, &show, &end}) {
    expected.insert(expected.end(), part->begin(), part->end());
  }
  const uint32_t length = static_cast<uint32_t>(expected.size());
  for (int i = 0; i < 4; ++i) expected[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  expected[header - 2] = 6;  // frames: 2 cycles of 3
  expected[header - 1] = 0;
  EXPECT_EQ(looped.bytes, expected);
}

}  // namespace
