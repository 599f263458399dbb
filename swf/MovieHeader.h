// The SWF file header: signature, version, file length, stage rectangle,
// frame rate and frame count. It is built last, once the body's length is
// known.
#pragma once

#include <cstdint>

namespace movitra {

struct MovieHeader {
  int32_t xMin = 0;  // twips
  int32_t yMin = 0;
  int32_t xMax = 0;
  int32_t yMax = 0;
  int rate256 = 2560;  // frames per second in 8.8 fixed point
  int frameCount = 0;
  uint32_t fileLength = 0;
};

// The most bytes a header takes: 8 fixed, a RECT of at most 17 bytes, 4 more.
constexpr int kMaxHeaderLength = 29;

// The stage as large as the frames reach (pixels), and at least 18 x 18; the
// frame count clamped to what its field holds.
void SetHeaderValues(MovieHeader& header, int canvasWidth, int canvasHeight, int frameCount, int rate256);
// Builds the header of a movie whose body has bodyLength bytes into buffer
// (kMaxHeaderLength bytes), sets fileLength and headerLength.
void BuildHeader(MovieHeader& header, uint64_t bodyLength, uint8_t* buffer, int& headerLength);

}  // namespace movitra
