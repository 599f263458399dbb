// The zlib-compressed, colour-mapped bitmap tag of one frame. Compression and
// writing are apart, so that bitmaps can be compressed on any thread while
// the tags reach the spool in movie order.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct libdeflate_compressor;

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
  // libdeflate's strongest compressor, set up at the first call (it takes
  // a few megabytes, so only the smallest movies pay for it); null when
  // its memory cannot be had.
  libdeflate_compressor* Strongest();

 private:
  z_stream stream_ = {};
  int level_ = -1;  // -1: no stream set up
  libdeflate_compressor* strongest_ = nullptr;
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

// The same data as CompressBitmap's, as small a zlib stream as the smallest
// movies' time allows (/Z): libdeflate's strongest level, or zopfli's
// stream where ZopfliPlanFor runs it and it is smaller. Any zlib stream of
// the data may be, so the inflated bytes are those of CompressBitmap.
// false when libdeflate's compressor cannot have its memory; throws
// std::bad_alloc when the data's copy or the block cannot be had.
bool CompressBitmapSmallest(const FrameImage& frame, Deflater& deflater, CompressedBitmap& out);

// What CompressBitmapSmallest holds beside the frame for a payload of this
// many bytes, at most.
uint64_t SmallestWorkingMemory(uint64_t payloadBytes);

// What zopfli does with a payload of palette and rows: its passes (0:
// zopfli is not run, libdeflate's stream stands) and the most deflate
// blocks it splits it into. Every build has the same plans and the same
// versions of both libraries, so that /Z movies are the same everywhere.
struct ZopfliPlan {
  size_t largestPayload = 0;  // the tier's: the plan holds up to this many bytes
  int iterations = 0;
  int mostBlocks = 0;
};
ZopfliPlan ZopfliPlanFor(size_t payloadBytes);

// DefineBitsLossless for an RGB palette, DefineBitsLossless2 for RGBA, with
// the frame's compressed data (its pixels are no longer needed).
void WriteBitsLossless(BodySpool& spool, const FrameImage& frame, const CompressedBitmap& data);

}  // namespace movitra
