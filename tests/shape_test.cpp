/*
 * Checks the shape tag built for a bitmap frame in two ways. Small frames are compared byte for
 * byte with a fixed tag, along with fields of the intermediate ShapeSpec. Large frames are wrapped
 * in a minimal movie, parsed back and walked edge by edge, since there the splitting of long edges
 * matters more than the exact bits. Coordinates go in as pixels and come out as twips, 20 to the
 * pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SpoolCapture.h"
#include "base/FrameImage.h"
#include "support/SwfReader.h"
#include "swf/ShapeTag.h"

using namespace movitra;

namespace {

using Bytes = std::vector<uint8_t>;

FrameImage Frame(int id, int x, int y, int width, int height) {
  FrameImage frame;
  frame.characterId = id;
  frame.x = x;
  frame.y = y;
  frame.width = width;
  frame.height = height;
  return frame;
}

// Runs both steps, building the spec and then spooling it, and hands back the spooled bytes. The
// spec is copied out only when the caller asks for it.
Bytes ShapeTag(const FrameImage& frame, ShapeSpec* built = nullptr) {
  ShapeSpec shape;
  BuildShapeSpec(frame, shape);
  SpoolCapture capture;
  WriteDefineShape(capture.spool, frame, shape);
  if (built) *built = shape;
  return capture.Bytes();
}

TEST(DefineShape, AtOrigin) {
  ShapeSpec shape;
  const Bytes tag = ShapeTag(Frame(1, 0, 0, 100, 50), &shape);
  EXPECT_EQ(shape.fillStyleCount, 1);
  EXPECT_EQ(shape.xMin, 0);
  EXPECT_EQ(shape.yMin, 0);
  EXPECT_EQ(shape.xMax, 2000);
  EXPECT_EQ(shape.yMax, 1000);
  // The outline starts at the bottom-right corner, so the move equals xMax and yMax.
  EXPECT_EQ(shape.moveX, 2000);
  EXPECT_EQ(shape.moveY, 1000);
  EXPECT_EQ(shape.fillStyle1, 1);
  // The first two bytes are the little-endian tag header: 0x00A6 is code 2 (0xA6 >> 6) with length
  // 38 (0xA6 & 63), and 38 bytes follow. The shape's id is 2, one above the frame's, while the
  // fill refers to bitmap 1.
  EXPECT_EQ(tag, (Bytes{0xA6, 0x00, 0x02, 0x00, 0x60, 0x00, 0x3E, 0x80, 0x00, 0x1F, 0x40, 0x01, 0x41, 0x01,
                        0x00, 0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x20, 0x15, 0x8F, 0xA0, 0x7D,
                        0x0F, 0x44, 0x18, 0x72, 0xC1, 0x8E, 0x87, 0xD0, 0xE5, 0x7D, 0x00, 0x00}));
}

TEST(DefineShape, OffsetUsesTheSecondFillStyle) {
  ShapeSpec shape;
  const Bytes tag = ShapeTag(Frame(3, 10, 5, 100, 50), &shape);
  ASSERT_EQ(shape.fillStyleCount, 2);
  // Away from the origin, a fill with bitmap id 65535 comes first and the real bitmap second, so
  // fillStyle1, which counts from 1, must be 2. Only the second matrix moves with the frame: 10
  // and 5 pixels become 200 and 100 twips.
  EXPECT_EQ(shape.bitmapIds, (std::vector<int32_t>{65535, 3}));
  EXPECT_EQ(shape.fillMatrices[0].translateX, 0);
  EXPECT_EQ(shape.fillMatrices[1].translateX, 200);
  EXPECT_EQ(shape.fillMatrices[1].translateY, 100);
  EXPECT_EQ(shape.fillStyle1, 2);
  EXPECT_EQ(tag, (Bytes{0xB4, 0x00, 0x04, 0x00, 0x68, 0x32, 0x11, 0x30, 0x06, 0x42, 0x26, 0x00, 0x02, 0x41,
                        0xFF, 0xFF, 0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00, 0x41, 0x03, 0x00, 0xD9, 0x40,
                        0x00, 0x05, 0x00, 0x00, 0x09, 0x64, 0x19, 0x00, 0x00, 0x20, 0x15, 0xA8, 0x98, 0x22,
                        0x65, 0xD1, 0x06, 0x1C, 0xB0, 0x63, 0xA1, 0xF4, 0x39, 0x5F, 0x40, 0x00}));
}

// The bounds shrink to 6-bit fields here, as 20 twips need five bits and a sign; the 100-pixel
// frame above needs 12 for 2000.
TEST(DefineShape, SinglePixel) {
  EXPECT_EQ(ShapeTag(Frame(1, 0, 0, 1, 1)),
            (Bytes{0x9E, 0x00, 0x02, 0x00, 0x30, 0x0A, 0x00, 0xA0, 0x01, 0x41, 0x01, 0x00, 0xD9, 0x40, 0x00, 0x05,
                   0x00, 0x00, 0x00, 0x00, 0x20, 0x14, 0xCA, 0x28, 0xE8, 0x59, 0xA3, 0x66, 0x82, 0x9A, 0x2A, 0x00}));
}

TEST(DefineShape, FillStylesByPosition) {
  struct Case {
    int x, y, styles;
  };
  // One style needs both coordinates to be zero. The mixed cases catch a test of just one axis,
  // and the negative one a test for greater than zero.
  for (const Case& c : {Case{0, 0, 1}, {0, 7, 2}, {7, 0, 2}, {-1, -1, 2}}) {
    ShapeSpec shape;
    BuildShapeSpec(Frame(5, c.x, c.y, 4, 4), shape);
    EXPECT_EQ(shape.fillStyleCount, c.styles) << c.x << "," << c.y;
  }
}

// Decodes the spooled tag and walks its edges: they must close the
// rectangle and each fit the 17-bit delta field.
void ExpectClosedOutline(const FrameImage& frame, int expectedEdges) {
  // The function returns void because ASSERT_ macros need it. A failed one leaves only this
  // function, so the calling test goes on to its next frame.
  const Bytes tag = ShapeTag(frame);
  testsupport::SwfTag parsed;
  std::string error;
  // The tag inside the smallest movie around it: header, tag, End.
  const uint8_t header[18] = {'F', 'W', 'S', 2, 0, 0, 0, 0, 0x50, 0x00, 0xB4, 0x00, 0x0B, 0x40, 0x00, 0x0A, 0, 0};
  // The two extra zero bytes are the End tag.
  std::vector<uint8_t> movie(sizeof header + tag.size() + 2, 0);
  std::copy(header, header + sizeof header, movie.begin());
  std::copy(tag.begin(), tag.end(), movie.begin() + sizeof header);
  const uint32_t length = static_cast<uint32_t>(movie.size());
  // Bytes 4 to 7 hold the length of the whole movie, low byte first, and can be filled in only
  // once the tag's size is known.
  for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  testsupport::SwfMovie swf;
  ASSERT_TRUE(testsupport::ParseSwf(movie, swf, error)) << error;
  testsupport::SwfShape shape;
  ASSERT_TRUE(testsupport::DecodeDefineShape(swf.tags.at(0), shape, error)) << error;
  EXPECT_EQ(shape.bounds.xMin, frame.x * 20);
  EXPECT_EQ(shape.bounds.xMax, (frame.x + frame.width) * 20);
  EXPECT_EQ(shape.bounds.yMin, frame.y * 20);
  EXPECT_EQ(shape.bounds.yMax, (frame.y + frame.height) * 20);
  // The extremes start inverted so that the first point visited replaces them.
  int64_t x = 0, y = 0, minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
  int edges = 0;
  for (const testsupport::SwfShapeRecord& record : shape.records) {
    // A move sets an absolute position, while edges add to it. Records that do neither skip the
    // bounds update below.
    if (record.kind == testsupport::SwfShapeRecord::kStyleChange && record.hasMove) {
      x = record.moveX;
      y = record.moveY;
    } else if (record.kind == testsupport::SwfShapeRecord::kStraightEdge) {
      ++edges;
      // A signed 17-bit field holds up to 65535. As one delta must be zero, the sum is the length
      // of the piece.
      EXPECT_LE(std::llabs(record.dx) + std::llabs(record.dy), 65535);
      EXPECT_TRUE(record.dx == 0 || record.dy == 0);
      x += record.dx;
      y += record.dy;
    } else {
      continue;
    }
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  EXPECT_EQ(edges, expectedEdges);
  // Back at the start means closed. This takes the first record to be the one holding the move.
  EXPECT_EQ(x, shape.records.front().moveX);
  EXPECT_EQ(y, shape.records.front().moveY);
  EXPECT_EQ(minX, frame.x * 20);
  EXPECT_EQ(maxX, (frame.x + frame.width) * 20);
  EXPECT_EQ(minY, frame.y * 20);
  EXPECT_EQ(maxY, (frame.y + frame.height) * 20);
}

// Each side takes its length in twips divided by 65535, rounded up. For 3277 x 10, 65540 is 65535
// + 5, so two sides of two pieces and two of one make 6. For 65535 square, each side is 20 full
// pieces, so four sides make 80.
TEST(DefineShape, LongEdgesAreSplitInTheSameDirection) {
  ExpectClosedOutline(Frame(1, 0, 0, 3276, 3276), 4);       // 65520 twips: one record each
  ExpectClosedOutline(Frame(1, 0, 0, 3277, 10), 6);         // 65540: two pieces per horizontal edge
  ExpectClosedOutline(Frame(1, 3, 2, 13107, 1), 10);        // exactly 4 x 65535 twips: no empty remainder
  ExpectClosedOutline(Frame(1, -1, -1, 65535, 65535), 80);  // the widest a bordered frame gets
}

}  // namespace
