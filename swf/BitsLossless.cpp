#include "swf/BitsLossless.h"

#include <zlib.h>

#include <cstring>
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

// Compresses the palette and then the rows, straight from the frame's two
// buffers, into body behind the leading fields, growing body as needed.
// zlib's output does not depend on how its input or output room is split, so
// this is the same stream as one call over one contiguous copy.
bool Compress(const FrameImage& frame, int level, std::vector<uint8_t>& body) {
  z_stream* deflater = Deflater(level);
  if (deflater == nullptr) return false;
  z_stream& stream = *deflater;

  const size_t paletteSize = static_cast<size_t>(frame.colorCount) * frame.bytesPerColor;
  const size_t rowsSize = (static_cast<size_t>(frame.width) + RowPad(frame.width)) * frame.height;
  const uint8_t* parts[2] = {frame.palette.get(), frame.pixelData.get()};
  const size_t sizes[2] = {paletteSize, rowsSize};

  size_t used = kLeadingFields;
  // Start small (bitmaps usually compress well) and double on demand.
  const size_t input = paletteSize + rowsSize;
  body.resize(kLeadingFields + (input < (size_t{1} << 20) ? input : (size_t{1} << 20)) / 4 + 256);
  bool finished = false;
  bool failed = false;
  for (int part = 0; part < 2 && !failed; ++part) {
    const uint8_t* data = parts[part];
    size_t remaining = sizes[part];
    do {
      const size_t slice = remaining < kMaxSlice ? remaining : kMaxSlice;
      stream.next_in = const_cast<Bytef*>(data);
      stream.avail_in = static_cast<uInt>(slice);
      const int flush = (part == 1 && slice == remaining) ? Z_FINISH : Z_NO_FLUSH;
      for (;;) {
        if (used == body.size()) body.resize(body.size() * 2);
        const size_t room = body.size() - used < kMaxSlice ? body.size() - used : kMaxSlice;
        stream.next_out = body.data() + used;
        stream.avail_out = static_cast<uInt>(room);
        const int result = deflate(&stream, flush);
        used += room - stream.avail_out;
        if (result == Z_STREAM_END) {
          finished = true;
          break;
        }
        const bool stalled = result == Z_BUF_ERROR && flush == Z_FINISH;
        if ((result != Z_OK && result != Z_BUF_ERROR) || stalled) {
          failed = true;
          break;
        }
        if (flush != Z_FINISH && stream.avail_in == 0 && stream.avail_out != 0) break;
      }
      data += slice;
      remaining -= slice;
    } while (remaining > 0 && !failed);
  }
  body.resize(used);
  return finished && !failed;
}

}  // namespace

void WriteBitsLossless(const FrameImage& frame, int compressionLevel) {
  std::vector<uint8_t> body;
  if (!Compress(frame, compressionLevel, body)) return;

  int position = 0;
  PutU16(frame.characterId, body.data(), position);
  PutU8(frame.format, body.data(), position);
  PutU16(frame.width, body.data(), position);
  PutU16(frame.height, body.data(), position);
  PutU8(frame.colorCount - 1, body.data(), position);

  const int tagCode = frame.bytesPerColor == 4 ? kDefineBitsLossless2 : kDefineBitsLossless;
  uint8_t header[15];
  int headerLength = 0;
  PutTagHeader(tagCode, header, headerLength, static_cast<uint32_t>(body.size()), 1);
  SpoolWrite(header, static_cast<size_t>(headerLength));
  SpoolWrite(body.data(), body.size());
}
