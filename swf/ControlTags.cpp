/*
 * Builds each tag in a small stack buffer and hands it to the spool in one write. PutTagHeader
 * goes first, with the body length stated in advance, and the Put calls then advance the shared
 * position. That length must equal the bytes put after it, because a reader uses it to find the
 * next tag.
 */
#include "swf/ControlTags.h"

#include <cstdint>

#include "swf/Encoding.h"
#include "swf/Spool.h"

namespace movitra {

namespace {
enum TagCode {
  kShowFrame = 1,
  kPlaceObject = 4,
  kRemoveObject = 5,
  kSetBackgroundColor = 9,
  kDoAction = 12,
  kPlaceObject2 = 26
};
constexpr int kActionStop = 0x07;
constexpr int kActionEnd = 0x00;

// A MATRIX record with no scale, no rotation and a zero-width translation:
// the identity, since the shape's own coordinates carry the frame's position.
constexpr int kIdentityMatrix = 0x00;
constexpr int kPlaceFlagsMatrixAndCharacter = 0x06;
}  // namespace

void WriteShowFrame(BodySpool& spool) {
  uint8_t buffer[10];
  int position = 0;
  PutTagHeader(kShowFrame, buffer, position, 0, false);
  SpoolWrite(spool, buffer, static_cast<size_t>(position));
}

void WriteSetBackgroundColor(BodySpool& spool, int color) {
  uint8_t buffer[15];
  int position = 0;
  PutTagHeader(kSetBackgroundColor, buffer, position, 3, false);
  // Red goes first, the reverse of the low-byte-first order PutU16 would give; bits above the 24
  // are dropped.
  buffer[position++] = static_cast<uint8_t>((color >> 16) & 0xFF);
  buffer[position++] = static_cast<uint8_t>((color >> 8) & 0xFF);
  buffer[position++] = static_cast<uint8_t>(color & 0xFF);
  SpoolWrite(spool, buffer, static_cast<size_t>(position));
}

void WritePlaceObject(BodySpool& spool, int depth) {
  uint8_t buffer[15];
  int position = 0;
  PutTagHeader(kPlaceObject, buffer, position, 5, false);
  // Character id, then depth: for depth 7 the body is 08 00 07 00 00. Both fields keep 16 bits, so
  // depth + 1 must not pass 65535.
  PutU16(depth + 1, buffer, position);
  PutU16(depth, buffer, position);
  PutU8(kIdentityMatrix, buffer, position);
  SpoolWrite(spool, buffer, static_cast<size_t>(position));
}

void WritePlaceObject2(BodySpool& spool, int depth) {
  uint8_t buffer[15];
  int position = 0;
  PutTagHeader(kPlaceObject2, buffer, position, 6, false);
  // The flags tell the reader which fields follow, and here the depth precedes the character id,
  // unlike in PlaceObject.
  PutU8(kPlaceFlagsMatrixAndCharacter, buffer, position);
  PutU16(depth, buffer, position);
  PutU16(depth + 1, buffer, position);
  PutU8(kIdentityMatrix, buffer, position);
  SpoolWrite(spool, buffer, static_cast<size_t>(position));
}

void WriteRemoveObject(BodySpool& spool, int depth) {
  uint8_t buffer[15];
  int position = 0;
  PutTagHeader(kRemoveObject, buffer, position, 4, false);
  // Both values must match those the shape was placed with.
  PutU16(depth + 1, buffer, position);
  PutU16(depth, buffer, position);
  SpoolWrite(spool, buffer, static_cast<size_t>(position));
}

void WriteDoActionStop(BodySpool& spool) {
  uint8_t buffer[4];
  int position = 0;
  PutTagHeader(kDoAction, buffer, position, 2, false);
  PutU8(kActionStop, buffer, position);
  // The zero byte ends the action list and is counted in the length of 2.
  PutU8(kActionEnd, buffer, position);
  SpoolWrite(spool, buffer, static_cast<size_t>(position));
}

}  // namespace movitra
