// The zlib-compressed, colour-mapped bitmap tag of one frame. Compression and
// writing are apart, so that bitmaps can be compressed on any thread while
// the tags reach the spool in movie order.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace movitra {

class BodySpool;
struct FrameImage;

// One deflate state, reset between bitmaps: a reset stream compresses exactly
// as a new one, without the cost of setting one up for every frame (which
// dominates tiny frames). Each thread that compresses owns one.
class Deflater {
 public:
  Deflater() = default;
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  // A stream ready for a new bitmap at level, or null when zlib refuses one.
  z_stream* Start(int level);

 private:
  z_stream stream_ = {};
  int level_ = -1;  // -1: no stream set up
};

// A bitmap's zlib stream, gathered in blocks: no block is ever copied or
// zero-filled, so a large bitmap costs its compressed size and one block.
struct CompressedBitmap {
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
    size_t capacity;
  };
  std::vector<Block> blocks;
  size_t Size() const;
};

// The frame's palette, then its rows, as one zlib stream (RFC 1950) at level;
// false on any zlib error. Throws std::bad_alloc when the blocks cannot be had.
bool CompressBitmap(const FrameImage& frame, int level, Deflater& deflater, CompressedBitmap& out);

// DefineBitsLossless for an RGB palette, DefineBitsLossless2 for RGBA, with
// the frame's compressed data (its pixels are no longer needed).
void WriteBitsLossless(BodySpool& spool, const FrameImage& frame, const CompressedBitmap& data);

}  // namespace movitra
