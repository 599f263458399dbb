/*
 * Turns a frame's position and size into a rectangle filled with that frame's bitmap, and spools
 * it as a DefineShape tag. BuildShapeSpec works out the geometry and fill styles; WriteDefineShape
 * then encodes the spec into a zeroed buffer, with PutMatrix for each fill style and
 * PutShapeRecords for the outline. The edge and value-pair helpers share the caller's BitWriter,
 * so the order of their calls is the order of the fields in the tag.
 */
#include "swf/ShapeTag.h"

#include <algorithm>
#include <cstdlib>

#include "base/FrameImage.h"
#include "base/Limits.h"
#include "swf/Encoding.h"
#include "swf/Spool.h"

namespace movitra {

namespace {

constexpr int kDefineShape = 2;
constexpr int kClippedBitmapFill = 0x41;
constexpr int32_t kScale20 = 0x140000;  // 20.0 in 16.16 fixed point
constexpr int32_t kMaxEdge = limits::kMaxEdgeTwips;
constexpr int32_t kUnusedBitmapId = 65535;

// The number of records PutStraightEdge writes for delta, rounded up: 65535 gives 1, 65536 gives
// 2. Zero gives 1, since that loop runs once before it tests. The 64-bit magnitude keeps the most
// negative delta from overflowing.
int EdgeRecords(int32_t delta) {
  const int64_t magnitude = std::llabs(static_cast<int64_t>(delta));
  return magnitude == 0 ? 1 : static_cast<int>((magnitude + kMaxEdge - 1) / kMaxEdge);
}

void PutStraightEdge(BitWriter& bits, int32_t delta, bool vertical) {
  int32_t remaining = delta;
  // Each piece keeps the sign of delta: -70000 goes out as -65535, then -4465.
  do {
    int32_t piece = remaining;
    if (piece > kMaxEdge) piece = kMaxEdge;
    if (piece < -kMaxEdge) piece = -kMaxEdge;
    remaining -= piece;
    // The 4-bit field holds n - 2, so n must lie between 2 and 17. The clamp above ensures the
    // upper end: 65535 takes 16 bits and a sign.
    const int n = std::max(2, BitsNeeded(piece, piece));  // NumBits holds n - 2
    PutBits(bits, 1, 1);  // TypeFlag: edge
    PutBits(bits, 1, 1);  // StraightFlag
    PutBits(bits, 4, static_cast<uint32_t>(n - 2));
    PutBits(bits, 1, 0);  // GeneralLineFlag
    PutBits(bits, 1, vertical ? 1 : 0);
    PutSBits(bits, n, piece);
  } while (remaining != 0);
}

// A 5-bit width, then both values as signed fields of that width: the form
// of the matrix's scale, rotation and translation and of the move-to.
void PutValuePair(BitWriter& bits, int32_t first, int32_t second) {
  int32_t lo = first, hi = first;
  WidenRange(second, lo, hi);
  const int n = BitsNeeded(lo, hi);
  // The wider value sets the width for both: the scale 0x140000 takes 21 bits and a sign, so its
  // pair is written 22 bits wide.
  PutBits(bits, 5, static_cast<uint32_t>(n));
  PutSBits(bits, n, first);
  PutSBits(bits, n, second);
}

}  // namespace

void ShapeSpec::Release() {
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
  std::vector<MatrixSpec>().swap(fillMatrices);
  std::vector<int32_t>().swap(bitmapIds);
}

void BuildShapeSpec(const FrameImage& frame, ShapeSpec& shape) {
  shape.xMin = frame.x * kTwipsPerPixel;
  shape.yMin = frame.y * kTwipsPerPixel;
  shape.xMax = (frame.x + frame.width) * kTwipsPerPixel;
  shape.yMax = (frame.y + frame.height) * kTwipsPerPixel;
  // Two bits hold the largest style index used below, 2.
  shape.fillBits = 2;
  shape.lineBits = 0;
  shape.lineStyleCount = 0;
  shape.fillStyleCount = (frame.x == 0 && frame.y == 0) ? 1 : 2;
  shape.bitmapIds.assign(static_cast<size_t>(shape.fillStyleCount), 0);
  shape.fillMatrices.assign(static_cast<size_t>(shape.fillStyleCount), MatrixSpec{});
  shape.fillStyle0 = 0;
  // The last style is the one drawn: 1 for a frame at the origin, 2 elsewhere.
  shape.fillStyle1 = shape.fillStyleCount;
  shape.lineStyle = 0;
  // Starting at the maximum corner, the outline runs left, up, right and down. The inside then
  // lies to the right of each edge, which is the side fillStyle1 fills.
  shape.moveX = shape.xMax;
  shape.moveY = shape.yMax;
  for (MatrixSpec& matrix : shape.fillMatrices) {
    matrix.hasScale = 1;
    // An unscaled bitmap fill draws each bitmap pixel one twip wide, so 20 makes it cover a screen
    // pixel.
    matrix.scaleX = kScale20;
    matrix.scaleY = kScale20;
    matrix.hasRotate = 0;
  }
  if (shape.fillStyleCount == 1) {
    shape.bitmapIds[0] = frame.characterId;
  } else {
    // The first style is never drawn with; the second carries the bitmap
    // moved to the frame's position.
    shape.bitmapIds[0] = kUnusedBitmapId;
    shape.bitmapIds[1] = frame.characterId;
    // Without this the bitmap's corner would stay at the screen origin while the rectangle lies
    // elsewhere.
    shape.fillMatrices[1].translateX = frame.x * kTwipsPerPixel;
    shape.fillMatrices[1].translateY = frame.y * kTwipsPerPixel;
  }
}

void PutMatrix(const MatrixSpec& matrix, uint8_t* buffer, int& position) {
  BitWriter bits;
  BitsBegin(bits, buffer, position);
  PutBits(bits, 1, matrix.hasScale);
  if (matrix.hasScale) PutValuePair(bits, matrix.scaleX, matrix.scaleY);
  PutBits(bits, 1, matrix.hasRotate);
  if (matrix.hasRotate) PutValuePair(bits, matrix.rotateSkew0, matrix.rotateSkew1);
  // Translation has no flag bit, so it is written even when it is zero.
  PutValuePair(bits, matrix.translateX, matrix.translateY);
  BitsEnd(bits, position);
}

void PutHorizontalEdge(BitWriter& bits, int32_t delta) { PutStraightEdge(bits, delta, false); }
void PutVerticalEdge(BitWriter& bits, int32_t delta) { PutStraightEdge(bits, delta, true); }

void PutShapeRecords(BitWriter& bits, const ShapeSpec& shape) {
  const bool moveTo = shape.moveX != 0 || shape.moveY != 0;
  // Fields follow in the order of their flags from the low bit up, each present only if its flag
  // is set. A spec with a move-to and only fillStyle1 gives 1 + 4 = 5.
  const int flags = (moveTo ? 1 : 0) | (shape.fillStyle0 != 0 ? 2 : 0) | (shape.fillStyle1 != 0 ? 4 : 0) |
                    (shape.lineStyle != 0 ? 8 : 0);
  PutBits(bits, 1, 0);  // TypeFlag: style change
  PutBits(bits, 5, static_cast<uint32_t>(flags));
  if (moveTo) PutValuePair(bits, shape.moveX, shape.moveY);
  if (shape.fillStyle0 != 0) PutBits(bits, shape.fillBits, static_cast<uint32_t>(shape.fillStyle0));
  if (shape.fillStyle1 != 0) PutBits(bits, shape.fillBits, static_cast<uint32_t>(shape.fillStyle1));
  if (shape.lineStyle != 0) PutBits(bits, shape.lineBits, static_cast<uint32_t>(shape.lineStyle));

  // Once around the rectangle from the start corner; a start other than the
  // minimum is taken as the maximum.
  const int32_t width = shape.xMax - shape.xMin;
  const int32_t height = shape.yMax - shape.yMin;
  // A 10 x 5 pixel frame at (3, 2) spans 60..260 by 40..140 twips. Its move-to is (260, 140), so
  // dx is -200 and dy is -100.
  const int32_t dx = shape.moveX == shape.xMin ? width : -width;
  const int32_t dy = shape.moveY == shape.yMin ? height : -height;
  PutHorizontalEdge(bits, dx);
  PutVerticalEdge(bits, dy);
  // The opposite deltas bring the pen back to the start corner and close the outline.
  PutHorizontalEdge(bits, -dx);
  PutVerticalEdge(bits, -dy);

  PutBits(bits, 6, 0);  // end record
}

void WriteDefineShape(BodySpool& spool, const FrameImage& frame, const ShapeSpec& shape) {
  const int32_t width = shape.xMax - shape.xMin;
  const int32_t height = shape.yMax - shape.yMin;
  // Fixed fields stay under 100 bytes; each edge record takes at most 4 more.
  const int edges = 2 * EdgeRecords(width) + 2 * EdgeRecords(height);
  // The vector starts out zeroed, as the bit writers need. A record has 8 flag and width bits and
  // at most 17 for the delta, 25 in all, so 4 bytes cover it. A frame 20000 pixels wide is 400000
  // twips across and takes 7 records for each horizontal edge.
  std::vector<uint8_t> body(100 + 4 * static_cast<size_t>(edges) + 4 * static_cast<size_t>(shape.fillStyleCount), 0);
  uint8_t* buffer = body.data();
  int position = 0;
  // The shape takes the id after its bitmap's, so the caller must leave that id free.
  PutU16(frame.characterId + 1, buffer, position);
  PutRect(shape.xMin, shape.yMin, shape.xMax, shape.yMax, buffer, position);
  PutU8(shape.fillStyleCount, buffer, position);
  for (int i = 0; i < shape.fillStyleCount; ++i) {
    PutU8(kClippedBitmapFill, buffer, position);
    PutU16(shape.bitmapIds[static_cast<size_t>(i)], buffer, position);
    PutMatrix(shape.fillMatrices[static_cast<size_t>(i)], buffer, position);
  }
  if (shape.lineStyleCount < 255) {
    PutU8(shape.lineStyleCount, buffer, position);
  } else {
    // A count byte of 0xFF announces a 16-bit count, so 255 itself needs the long form too.
    PutU8(0xFF, buffer, position);
    PutU16(shape.lineStyleCount, buffer, position);
  }
  // The two widths and the records form one run of bits without padding between them, so a single
  // writer serves them all.
  BitWriter bits;
  BitsBegin(bits, buffer, position);
  PutBits(bits, 4, static_cast<uint32_t>(shape.fillBits));
  PutBits(bits, 4, static_cast<uint32_t>(shape.lineBits));
  PutShapeRecords(bits, shape);
  BitsEnd(bits, position);

  uint8_t header[10];
  int headerLength = 0;
  // The tag header carries the body's length, so it is built after the body but spooled before it.
  PutTagHeader(kDefineShape, header, headerLength, static_cast<uint32_t>(position), false);
  SpoolWrite(spool, header, static_cast<size_t>(headerLength));
  SpoolWrite(spool, buffer, static_cast<size_t>(position));
}

}  // namespace movitra
