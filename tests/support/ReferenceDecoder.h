// A deliberately plain GIF reader and LZW decoder (whole strings in the
// table, one byte at a time) that follows the converter's rules for damaged
// data, so that the converter's fast decoder can be judged against it on any
// input: each image's screen, as frame conversion would see it.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

struct ReferenceImage {
  int left = 0, top = 0, width = 0, height = 0;
  // The whole screen, screenWidth x screenHeight without padding, cleared
  // to 0 before the image was placed.
  std::vector<uint8_t> screen;
};

struct ReferenceGif {
  int screenWidth = 0, screenHeight = 0;
  std::vector<ReferenceImage> images;
  // The count of the first NETSCAPE2.0 or ANIMEXTS1.0 extension whose first
  // data sub-block is whole, at least 3 bytes and begins with 1; -1 without.
  int loopCount = -1;
};

// Reads images until the trailer, the end of the data, or a descriptor that
// breaks the geometry guard (left beyond the screen width, or taller than
// the screen). Screens of more than maxScreenPixels stop at their first image.
ReferenceGif ReferenceDecode(const std::vector<uint8_t>& gif, uint64_t maxScreenPixels = uint64_t{1} << 28);

}  // namespace testsupport
