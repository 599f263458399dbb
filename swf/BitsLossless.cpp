#include "swf/BitsLossless.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "frames/FrameImage.h"
#include "swf/Encoding.h"
#include "swf/Spool.h"

namespace {

constexpr int kDefineBitsLossless = 20;
constexpr int kDefineBitsLossless2 = 36;
constexpr int kLeadingFields = 8;  // id, format, width, height, colour table size
constexpr size_t kMaxSlice = size_t{1} << 30;  // zlib counts in 32-bit fields

// One deflate state for the whole process, reset between bitmaps: a reset
// stream compresses exactly as a new one, without the cost of setting one up
// for every frame (which dominates tiny frames).
z_stream* Deflater(int level) {
  static z_stream stream;
  static int streamLevel = -1;
  if (streamLevel == level) {
    if (deflateReset(&stream) == Z_OK) return &stream;
    deflateEnd(&stream);
    streamLevel = -1;
  }
  if (streamLevel >= 0) deflateEnd(&stream);
  std::memset(&stream, 0, sizeof stream);
  streamLevel = -1;
  if (deflateInit(&stream, level) != Z_OK) return nullptr;
  streamLevel = level;
  return &stream;
}

// The compressed stream, gathered in blocks: no block is ever copied or
// zero-filled, so a large bitmap costs its compressed size and one block.
struct Block {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
  size_t capacity;
};
constexpr size_t kBlockSize = size_t{1} << 20;

// Compresses the palette and then the rows, straight from the frame's two
// buffers. zlib's output does not depend on how its input or output room is
// split, so this is the same stream as one call over one contiguous copy.
bool Compress(const FrameImage& frame, int level, std::vector<Block>& blocks) {
  z_stream* deflater = Deflater(level);
  if (deflater == nullptr) return false;
  z_stream& stream = *deflater;

  const size_t paletteSize = static_cast<size_t>(frame.colorCount) * frame.bytesPerColor;
  const size_t rowsSize = (static_cast<size_t>(frame.width) + RowPad(frame.width)) * frame.height;
  const uint8_t* parts[2] = {frame.palette.get(), frame.pixelData};
  const size_t sizes[2] = {paletteSize, rowsSize};
  // Small bitmaps get a block their size (plus zlib's few bytes of framing).
  const size_t firstBlock = std::min(kBlockSize, paletteSize + rowsSize + 64);

  for (int part = 0; part < 2; ++part) {
    const uint8_t* data = parts[part];
    size_t remaining = sizes[part];
    do {
      const size_t slice = std::min(remaining, kMaxSlice);
      stream.next_in = const_cast<Bytef*>(data);
      stream.avail_in = static_cast<uInt>(slice);
      const int flush = (part == 1 && slice == remaining) ? Z_FINISH : Z_NO_FLUSH;
      for (;;) {
        if (blocks.empty() || blocks.back().size == blocks.back().capacity) {
          const size_t capacity = blocks.empty() ? firstBlock : kBlockSize;
          blocks.push_back(Block{std::unique_ptr<uint8_t[]>(new uint8_t[capacity]), 0, capacity});
        }
        Block& block = blocks.back();
        const size_t room = block.capacity - block.size;
        stream.next_out = block.bytes.get() + block.size;
        stream.avail_out = static_cast<uInt>(room);
        const int result = deflate(&stream, flush);
        block.size += room - stream.avail_out;
        if (result == Z_STREAM_END) return true;
        if ((result != Z_OK && result != Z_BUF_ERROR) || (result == Z_BUF_ERROR && flush == Z_FINISH)) return false;
        if (flush != Z_FINISH && stream.avail_in == 0 && stream.avail_out != 0) break;
      }
      data += slice;
      remaining -= slice;
    } while (remaining > 0);
  }
  return false;
}

}  // namespace

bool WriteBitsLossless(const FrameImage& frame, int compressionLevel) {
  std::vector<Block> blocks;
  if (!Compress(frame, compressionLevel, blocks)) return false;
  size_t compressed = 0;
  for (const Block& block : blocks) compressed += block.size;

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
  PutTagHeader(tagCode, header, headerLength, static_cast<uint32_t>(kLeadingFields + compressed), 1);
  SpoolWrite(header, static_cast<size_t>(headerLength));
  SpoolWrite(leading, kLeadingFields);
  for (const Block& block : blocks) SpoolWrite(block.bytes.get(), block.size);
  return true;
}
