// The rectangle shape that shows one frame bitmap at one bitmap pixel per
// screen pixel, and its DefineShape tag.
#pragma once

#include <cstdint>
#include <vector>

namespace movitra {

struct BitWriter;
class BodySpool;
struct FrameImage;

struct MatrixSpec {
  uint8_t hasScale = 0;
  uint8_t hasRotate = 0;
  int32_t scaleX = 0;  // 16.16 fixed point
  int32_t scaleY = 0;
  int32_t rotateSkew0 = 0;
  int32_t rotateSkew1 = 0;
  int32_t translateX = 0;  // twips
  int32_t translateY = 0;
};

struct ShapeSpec {
  int32_t fillBits = 0;
  int32_t lineBits = 0;
  int32_t lineStyleCount = 0;
  int32_t fillStyleCount = 0;
  int32_t xMin = 0;  // twips
  int32_t yMin = 0;
  int32_t xMax = 0;
  int32_t yMax = 0;
  int32_t fillStyle0 = 0;  // 1-based fill style index, 0 = not set
  int32_t fillStyle1 = 0;
  int32_t lineStyle = 0;
  int32_t moveX = 0;
  int32_t moveY = 0;
  std::vector<MatrixSpec> fillMatrices;  // one per fill style
  std::vector<int32_t> bitmapIds;        // one per fill style

  void Release();
};

void BuildShapeSpec(const FrameImage& frame, ShapeSpec& shape);
void WriteDefineShape(BodySpool& spool, const FrameImage& frame, const ShapeSpec& shape);

void PutMatrix(const MatrixSpec& matrix, uint8_t* buffer, int& position);
// Style change, four edges and end record, into a bit writer the caller has
// started and ends (its BitsEnd pads the last byte).
void PutShapeRecords(BitWriter& bits, const ShapeSpec& shape);
// Straight edges; a delta beyond the 65535 twips one record can hold is
// written as several edges in the same direction.
void PutHorizontalEdge(BitWriter& bits, int32_t delta);
void PutVerticalEdge(BitWriter& bits, int32_t delta);

}  // namespace movitra
