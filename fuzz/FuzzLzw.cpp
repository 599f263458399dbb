// libFuzzer entry point that holds the LZW decoder to the one it replaced:
// the first image of a GIF decoded by both, which must place the same
// pixels, end with the same step and leave the stream at the same byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PreviousLzw.h"
#include "base/Rows.h"
#include "gif/GifStream.h"
#include "gif/LzwDecoder.h"

namespace {

struct FirstImage {
  int screenWidth = 0, screenHeight = 0;
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  size_t codeSizeAt = 0;  // the minimum code size byte; the sub-blocks follow
};

int U16(const uint8_t* at) { return at[0] | (at[1] << 8); }

// The blocks up to the first image descriptor, walked as the reader walks
// them; false when there is none, or the reader would not decode it.
bool FindFirstImage(const uint8_t* data, size_t size, FirstImage& image) {
  if (size < 13 || std::memcmp(data, "GIF", 3) != 0) return false;
  image.screenWidth = U16(data + 6);
  image.screenHeight = U16(data + 8);
  size_t at = 13 + ((data[10] & 0x80) ? size_t{3} << ((data[10] & 7) + 1) : 0);
  while (at < size) {
    const int introducer = data[at++];
    if (introducer == 0x3B) return false;
    if (introducer == 0x21) {
      for (++at; at < size && data[at] != 0; at += size_t{1} + data[at]) {
      }
      ++at;
    } else if (introducer == 0x2C) {
      if (at + 9 > size) return false;
      image.left = U16(data + at);
      image.top = U16(data + at + 2);
      image.width = U16(data + at + 4);
      image.height = U16(data + at + 6);
      const int packed = data[at + 8];
      image.interlaced = (packed & 0x40) != 0;
      image.codeSizeAt = at + 9 + ((packed & 0x80) ? size_t{3} << ((packed & 7) + 1) : 0);
      // The reader's guard, and screens small enough to keep the search fast.
      return image.codeSizeAt < size && image.left <= image.screenWidth && image.height <= image.screenHeight &&
             static_cast<uint64_t>(image.screenWidth) * static_cast<uint64_t>(image.screenHeight) <= (1u << 22);
    }
  }
  return false;
}

struct Decoded {
  std::vector<uint8_t> screen;
  int step = 0;
  int after[4] = {};  // the stream's next bytes once the image's data is passed
  bool ended = false;
};

template <typename Decoder, typename Cursor>
Decoded Decode(const uint8_t* data, size_t size, const FirstImage& i) {
  const size_t stride = movitra::RowStride(i.screenWidth);
  Decoded out;
  out.screen.assign(movitra::RowsSize(i.screenWidth, i.screenHeight) + 1, 0);
  movitra::GifStream stream;
  stream.Open(data + i.codeSizeAt, size - i.codeSizeAt);
  Cursor cursor(out.screen.data(), stride, i.screenWidth, i.screenHeight, i.left, i.top, i.width, i.height,
                i.interlaced);
  static Decoder decoder;  // as the product keeps one per thread
  const int minCodeSize = stream.Get();
  out.step = static_cast<int>(decoder.Decode(stream, minCodeSize, cursor));
  for (int& next : out.after) next = stream.Get();
  out.ended = stream.Ended();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The conversion target's seeds carry a switch byte before the GIF.
  if (size > 1 && data[0] != 'G') {
    ++data;
    --size;
  }
  FirstImage image;
  if (!FindFirstImage(data, size, image)) return -1;  // not added to the corpus
  const Decoded now = Decode<movitra::LzwDecoder, movitra::RowCursor>(data, size, image);
  const Decoded before = Decode<movitra::previous::LzwDecoder, movitra::previous::RowCursor>(data, size, image);
  if (now.screen != before.screen || now.step != before.step || now.ended != before.ended ||
      std::memcmp(now.after, before.after, sizeof now.after) != 0) {
    size_t differ = 0;
    while (differ < now.screen.size() && now.screen[differ] == before.screen[differ]) ++differ;
    std::fprintf(stderr, "decoders differ: steps %d and %d, first differing screen byte %zu, ended %d and %d\n",
                 now.step, before.step, differ, now.ended, before.ended);
    std::abort();
  }
  return 0;
}
