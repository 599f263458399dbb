/*
 * Fills in and encodes the fixed start of a movie file. SetHeaderValues must run before
 * BuildHeader, which encodes the same struct and adds the file length to it.
 */
#include "swf/MovieHeader.h"

#include <algorithm>
#include <cstring>

#include "base/Limits.h"
#include "swf/Encoding.h"

namespace movitra {

namespace {
constexpr int kMinCanvas = 18;  // pixels
constexpr int kVersion = 2;     // also with PlaceObject2 tags
}  // namespace

void SetHeaderValues(MovieHeader& header, int canvasWidth, int canvasHeight, int frameCount, int rate256) {
  header.xMin = 0;
  header.yMin = 0;
  header.xMax = kTwipsPerPixel * std::max(canvasWidth, kMinCanvas);
  header.yMax = kTwipsPerPixel * std::max(canvasHeight, kMinCanvas);
  header.rate256 = rate256;
  header.frameCount = std::min(frameCount, limits::kMaxFrameCount);
}

void BuildHeader(MovieHeader& header, uint64_t bodyLength, uint8_t* buffer, int& headerLength) {
  // PutRect only ORs bits in, so old bytes in the buffer would corrupt the rectangle.
  std::memset(buffer, 0, kMaxHeaderLength);
  // The first 8 bytes are filled last: the file length counts the RECT, whose size varies with its
  // values.
  int position = 8;
  PutRect(header.xMin, header.yMin, header.xMax, header.yMax, buffer, position);
  PutU16(header.rate256, buffer, position);
  PutU16(header.frameCount, buffer, position);
  headerLength = position;
  // The sum is cut to 32 bits, so the caller keeps it within limits::kMaxFileLength.
  header.fileLength = static_cast<uint32_t>(static_cast<uint64_t>(headerLength) + bodyLength);
  position = 0;
  PutU8('F', buffer, position);
  PutU8('W', buffer, position);
  PutU8('S', buffer, position);
  PutU8(kVersion, buffer, position);
  PutU32(header.fileLength, buffer, position);
}

}  // namespace movitra
