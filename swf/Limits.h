// Every limit the converter keeps, in one place, each with its reason. Some
// come from the movie format's fields; the others bound the work and memory
// that a small (possibly hostile) file can ask for. Reaching one never fails
// a run: the file's movie holds what came before it.
#pragma once

#include <cstdint>

namespace limits {

// A GIF screen of more than 2^28 pixels (256 MiB of screen buffer) ends the
// file at its first image: a few header bytes must not claim gigabytes.
constexpr uint64_t kMaxScreenPixels = uint64_t{1} << 28;

// The sum over a file's images of each image's area clipped to the screen.
// No real animation comes near 16 Gpx, while one of 13-byte screen-sized
// images of an empty 16384 x 16384 screen would otherwise cost hours. An
// image that would pass it ends the file before that image.
constexpr uint64_t kMaxFilePixels = uint64_t{1} << 34;

// Character ids are 16-bit and every image takes two (bitmap, shape): the
// last image to get a bitmap id is 65533, its shape 65534. 65535 is kept for
// the fill style that draws nothing.
constexpr int kLastBitmapId = 65533;
constexpr int kMaxImages = (kLastBitmapId + 1) / 2;  // 32767

// The header's frame count is 16-bit; longer movies say 65535.
constexpr int kMaxFrameCount = 65535;

// The header's file length is 32-bit: a longer movie cannot be written.
constexpr uint64_t kMaxFileLength = UINT32_MAX;

// Bitmap width and height fields are 16-bit: a frame that would pass 65535
// with its border ring gets none.
constexpr int kMaxBitmapSide = 65535;

// A straight edge's delta is a field of at most 17 bits: longer edges are
// written as several edges in the same direction.
constexpr int32_t kMaxEdgeTwips = 65535;

}  // namespace limits
