#include "swf/BitsLossless.h"

#include <libdeflate.h>
#include <zopfli/zopfli.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/FrameImage.h"
#include "swf/Encoding.h"
#include "swf/Spool.h"

namespace movitra {

namespace {

constexpr int kDefineBitsLossless = 20;
constexpr int kDefineBitsLossless2 = 36;
constexpr int kLeadingFields = 8;  // id, format, width, height, colour table size
constexpr size_t kMaxSlice = size_t{1} << 30;  // zlib counts in 32-bit fields
constexpr size_t kBlockSize = size_t{1} << 20;
constexpr int kStrongestLevel = 12;  // libdeflate's strongest

}  // namespace

Deflater::~Deflater() {
  if (level_ >= 0) deflateEnd(&stream_);
  if (strongest_ != nullptr) libdeflate_free_compressor(strongest_);
}

libdeflate_compressor* Deflater::Strongest() {
  if (strongest_ == nullptr) strongest_ = libdeflate_alloc_compressor(kStrongestLevel);
  return strongest_;
}

z_stream* Deflater::Start(int level) {
  if (level_ == level) {
    if (deflateReset(&stream_) == Z_OK) return &stream_;
  }
  if (level_ >= 0) deflateEnd(&stream_);
  stream_ = z_stream{};
  level_ = -1;
  if (deflateInit(&stream_, level) != Z_OK) return nullptr;
  level_ = level;
  return &stream_;
}

size_t CompressedBitmap::Size() const {
  size_t size = 0;
  for (const Block& block : blocks) size += block.size;
  return size;
}

namespace {

// The block that takes the next output: the last one, or a new one once it
// is full. Small bitmaps get a first block their size.
CompressedBitmap::Block& BlockWithRoom(std::vector<CompressedBitmap::Block>& blocks, size_t firstBlock) {
  if (blocks.empty() || blocks.back().size == blocks.back().capacity) {
    const size_t capacity = blocks.empty() ? firstBlock : kBlockSize;
    blocks.push_back({std::unique_ptr<uint8_t[]>(new uint8_t[capacity]), 0, capacity});
  }
  return blocks.back();
}

// Runs deflate over the stream's input with flush, into blocks added as
// they fill: Z_STREAM_END once finished, Z_OK once the input is taken
// (without Z_FINISH), else zlib's error.
int DeflateIntoBlocks(z_stream& stream, int flush, std::vector<CompressedBitmap::Block>& blocks, size_t firstBlock) {
  for (;;) {
    CompressedBitmap::Block& block = BlockWithRoom(blocks, firstBlock);
    const size_t room = block.capacity - block.size;
    stream.next_out = block.bytes.get() + block.size;
    stream.avail_out = static_cast<uInt>(room);
    const int result = deflate(&stream, flush);
    block.size += room - stream.avail_out;
    if (result == Z_STREAM_END) return result;
    const bool progressing = result == Z_OK || (result == Z_BUF_ERROR && flush != Z_FINISH);
    if (!progressing) return result;
    if (flush != Z_FINISH && stream.avail_in == 0 && stream.avail_out != 0) return Z_OK;
  }
}

}  // namespace

// Compresses the palette and then the rows, straight from the frame's two
// buffers. zlib's output does not depend on how its input or output room is
// split, so this is the same stream as one call over one contiguous copy.
bool CompressBitmap(const FrameImage& frame, int level, Deflater& deflater, CompressedBitmap& out) {
  out.blocks.clear();
  z_stream* stream = deflater.Start(level);
  if (stream == nullptr) return false;
  const size_t sizes[2] = {frame.PaletteSize(), frame.RowsBytes()};
  const uint8_t* parts[2] = {frame.palette.get(), frame.pixelData};
  const size_t firstBlock = std::min(kBlockSize, sizes[0] + sizes[1] + 64);  // zlib's few bytes of framing
  for (int part = 0; part < 2; ++part) {
    const uint8_t* data = parts[part];
    size_t remaining = sizes[part];
    do {
      const size_t slice = std::min(remaining, kMaxSlice);
      stream->next_in = const_cast<Bytef*>(data);
      stream->avail_in = static_cast<uInt>(slice);
      const int flush = (part == 1 && slice == remaining) ? Z_FINISH : Z_NO_FLUSH;
      const int result = DeflateIntoBlocks(*stream, flush, out.blocks, firstBlock);
      if (result == Z_STREAM_END) return true;
      if (result != Z_OK) return false;
      data += slice;
      remaining -= slice;
    } while (remaining > 0);
  }
  return false;
}

namespace {

// zopfli's plans by payload size (docs/performance.md has the
// measurements): its block splitting gives nearly all it gains over
// libdeflate and takes most of its time, more passes add little. Above
// 128 KiB it seldom beats libdeflate and costs the most, so libdeflate's
// stream stands alone there; the smallest bitmaps, where splitting costs
// the most a byte, get two blocks at most.
constexpr ZopfliPlan kZopfliPlans[] = {
    {16 * 1024, 1, 2},
    {128 * 1024, 1, 3},
};

}  // namespace

ZopfliPlan ZopfliPlanFor(size_t payloadBytes) {
  for (const ZopfliPlan& plan : kZopfliPlans) {
    if (payloadBytes <= plan.largestPayload) return plan;
  }
  return {};
}

uint64_t SmallestWorkingMemory(uint64_t payloadBytes) {
  // The data's copy, libdeflate's output and, where zopfli runs, its
  // output and about a hundred bytes a byte of matches, costs and its
  // longest-match cache.
  const bool zopfli = ZopfliPlanFor(static_cast<size_t>(payloadBytes)).iterations > 0;
  return (zopfli ? 103 : 2) * payloadBytes + 65536;
}

bool CompressBitmapSmallest(const FrameImage& frame, Deflater& deflater, CompressedBitmap& out) {
  out.blocks.clear();
  // Both compressors want the data in one piece.
  const size_t paletteSize = frame.PaletteSize();
  const size_t size = paletteSize + frame.RowsBytes();
  const std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
  if (paletteSize != 0) std::memcpy(data.get(), frame.palette.get(), paletteSize);
  if (size != paletteSize) std::memcpy(data.get() + paletteSize, frame.pixelData, size - paletteSize);

  libdeflate_compressor* strongest = deflater.Strongest();
  if (strongest == nullptr) return false;
  const size_t bound = libdeflate_zlib_compress_bound(strongest, size);
  CompressedBitmap::Block block{std::unique_ptr<uint8_t[]>(new uint8_t[bound]), 0, bound};
  block.size = libdeflate_zlib_compress(strongest, data.get(), size, block.bytes.get(), bound);
  if (block.size == 0) return false;

  const ZopfliPlan plan = ZopfliPlanFor(size);
  if (plan.iterations > 0) {
    ZopfliOptions options;
    ZopfliInitOptions(&options);
    options.numiterations = plan.iterations;
    options.blocksplittingmax = plan.mostBlocks;
    unsigned char* zopfli = nullptr;
    size_t zopfliSize = 0;
    ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB, data.get(), size, &zopfli, &zopfliSize);
    if (zopfli != nullptr && zopfliSize < block.size) {
      std::memcpy(block.bytes.get(), zopfli, zopfliSize);
      block.size = zopfliSize;
    }
    std::free(zopfli);
  }
  out.blocks.push_back(std::move(block));
  return true;
}

void WriteBitsLossless(BodySpool& spool, const FrameImage& frame, const CompressedBitmap& data) {
  uint8_t leading[kLeadingFields];
  int position = 0;
  PutU16(frame.characterId, leading, position);
  PutU8(frame.format, leading, position);
  PutU16(frame.width, leading, position);
  PutU16(frame.height, leading, position);
  PutU8(frame.colorCount - 1, leading, position);

  const int tagCode = frame.bytesPerColor == 4 ? kDefineBitsLossless2 : kDefineBitsLossless;
  uint8_t header[15];
  int headerLength = 0;
  PutTagHeader(tagCode, header, headerLength, static_cast<uint32_t>(kLeadingFields + data.Size()), true);
  SpoolWrite(spool, header, static_cast<size_t>(headerLength));
  SpoolWrite(spool, leading, kLeadingFields);
  for (const CompressedBitmap::Block& block : data.blocks) SpoolWrite(spool, block.bytes.get(), block.size);
}

}  // namespace movitra
