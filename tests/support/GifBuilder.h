// Builds GIF files byte by byte so tests control every field, including
// deliberately damaged ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Packs (code, width) pairs least significant bit first, the way GIF image
// data is laid out. Lets tests hand-write code streams a real encoder would
// never produce.
class BitPacker {
 public:
  BitPacker& Put(uint32_t code, int width);
  // Bits written so far.
  size_t BitCount() const { return bitCount_; }
  // Packed bytes; a partial last byte is padded with zero bits.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bitCount_ = 0;
};

struct LzwOptions {
  int minCodeSize = 8;
  bool leadingClear = true;
  // > 0: a clear code after every clearAfter data codes.
  int clearAfter = 0;
  bool endCode = true;
  // false: once the table is full keep sending 12-bit codes with no clear
  // code, so the decoder must stop adding entries ("deferred clear").
  bool clearWhenFull = true;
};

struct LzwCode {
  uint16_t code;
  int width;
};

// The codes an encoder emits for `indices`, each with the width the decoder
// reads it at. Throws std::invalid_argument when minCodeSize is outside
// 2..11 or an index does not fit in minCodeSize bits.
std::vector<LzwCode> LzwEncodeCodes(const std::vector<uint8_t>& indices, const LzwOptions& o = {});

// Packed code stream: no minimum-code-size byte, no sub-blocks.
std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& indices, const LzwOptions& o = {});
std::vector<uint8_t> Pack(const std::vector<LzwCode>& codes);

// Splits into data sub-blocks of at most blockSize bytes (1..255), followed
// by a zero-length terminator when `terminator` is set.
std::vector<uint8_t> SubBlocks(const std::vector<uint8_t>& data, size_t blockSize = 255, bool terminator = true);

// Row order of an interlaced image of `height` rows: element k is the image
// row stored k-th in the file.
std::vector<int> InterlacedRowOrder(int height);

// width*height pixels of one index.
std::vector<uint8_t> Solid(int width, int height, uint8_t index);

// Outside GifBuilder because GCC cannot use a nested type with default
// member initializers as a default argument of the enclosing class.
struct ImageOptions {
  bool interlaced = false;
  int localBits = 0;  // 0 = no local colour table, else 1..8
  std::vector<uint32_t> localColors;
  LzwOptions lzw;
  size_t blockSize = 255;
};

class GifBuilder {
 public:
  using ImageOptions = testsupport::ImageOptions;

  GifBuilder& Header(const std::string& version = "89a");
  // globalBits 0 = no global colour table, else 1..8 (colour resolution
  // is written as 8 bits).
  GifBuilder& Screen(int width, int height, int globalBits, int background = 0, int aspect = 0);
  // Same, with the packed field given verbatim.
  GifBuilder& ScreenPacked(int width, int height, uint8_t packed, int background = 0, int aspect = 0);
  // Exactly 3 * 2^bits bytes; entries are 0xRRGGBB, missing ones zero,
  // extra ones dropped.
  GifBuilder& ColorTable(const std::vector<uint32_t>& rgb, int bits);
  // transparentIndex -1 = no transparency.
  GifBuilder& GraphicControl(int disposal, int delay, int transparentIndex);
  GifBuilder& Comment(const std::string& text);
  // Extension introducer, label, each sub-block with its length byte, then
  // the terminator. Sub-blocks longer than 255 bytes throw.
  GifBuilder& Extension(uint8_t label, const std::vector<std::vector<uint8_t>>& subBlocks);
  // Application extension: 8-byte identifier + 3-byte code (padded or cut
  // to size), then the data sub-blocks.
  GifBuilder& Application(const std::string& identifier, const std::string& authCode,
                          const std::vector<std::vector<uint8_t>>& subBlocks);
  // NETSCAPE2.0 loop block; 0 = loop forever.
  GifBuilder& Loop(int count);
  // Descriptor, local table, minimum code size, LZW data in sub-blocks and
  // terminator. `indices` is row-major in display order; interlaced images
  // are reordered here. Throws std::invalid_argument if indices.size() is
  // not width*height.
  GifBuilder& Image(int left, int top, int width, int height, const std::vector<uint8_t>& indices,
                    const ImageOptions& o = ImageOptions());
  GifBuilder& ImageDescriptor(int left, int top, int width, int height, uint8_t packed);
  GifBuilder& Raw(const std::vector<uint8_t>& bytes);
  GifBuilder& Byte(uint8_t b);
  GifBuilder& U16(int v);
  GifBuilder& Trailer();

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace testsupport
