/*
 * Assembles GIF data in memory, from single bits up to whole images. GifBuilder's methods append
 * to one byte vector and return the builder, so the order of calls is the order in the file, and
 * nothing checks that the blocks form a valid sequence. Image data passes from LzwEncodeCodes,
 * which picks codes and widths, through Pack, which turns them into bytes, to SubBlocks, which
 * cuts them into length-prefixed pieces.
 */
#include "GifBuilder.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace testsupport {

// The first code fills the lowest bits: Put(5, 3) and then Put(2, 3) give 5 | 2 << 3, the byte
// 0x15. A code may straddle bytes, as a new one is started whenever the bit count reaches a
// multiple of 8.
BitPacker& BitPacker::Put(uint32_t code, int width) {
  if (width < 1 || width > 24 || code >= (1u << width))
    throw std::invalid_argument("BitPacker: code does not fit in width");
  for (int i = 0; i < width; ++i) {
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    if ((code >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(1u << (bitCount_ % 8));
    ++bitCount_;
  }
  return *this;
}

// Greedy LZW: prefix is the code of the longest known string, and it is emitted when the next
// index does not extend it. With minCodeSize 2 and the other defaults, {1, 1, 1, 1} gives clear 4,
// then 1, 6 and 1 at 3 bits, and end code 5 at 4 bits. Here 6 is the string "1 1", learned after
// the first data code.
std::vector<LzwCode> LzwEncodeCodes(const std::vector<uint8_t>& indices, const LzwOptions& o) {
  // Size 1 is not usable: its first free code already needs the next
  // width, which the growth rule never reaches.
  if (o.minCodeSize < 2 || o.minCodeSize > 11) throw std::invalid_argument("LzwEncode: minCodeSize must be 2..11");
  const int clearCode = 1 << o.minCodeSize;
  const int endCode = clearCode + 1;
  for (uint8_t v : indices)
    if (v >= clearCode) throw std::invalid_argument("LzwEncode: index does not fit code size");

  std::vector<LzwCode> out;

  // The code widths are those the decoder will read at, so its table is
  // tracked alongside the encoder's (which runs one entry ahead of it).
  int decNext = 0, decWidth = 0;
  // The first code after a clear adds no decoder entry, as there is no previous string to extend.
  bool decFirst = true;
  std::unordered_map<uint32_t, uint16_t> table;
  int encNext = 0;
  int sinceClear = 0;

  auto reset = [&]() {
    decNext = clearCode + 2;
    decWidth = o.minCodeSize + 1;
    decFirst = true;
    table.clear();
    encNext = clearCode + 2;
    sinceClear = 0;
  };
  // The clear code still goes out at the old width; only then do the tables and the width start
  // afresh.
  auto emitClear = [&]() {
    out.push_back({static_cast<uint16_t>(clearCode), decWidth});
    reset();
  };
  auto emitData = [&](int code) {
    out.push_back({static_cast<uint16_t>(code), decWidth});
    if (!decFirst && decNext < 4096) {
      ++decNext;
      // The width grows as soon as the next free code no longer fits: when decNext reaches 8, 3
      // bits become 4. It stops at 12 bits, and the table at 4096 entries.
      if (decNext == (1 << decWidth) && decWidth < 12) ++decWidth;
    }
    decFirst = false;
    ++sinceClear;
  };

  // Needed even without a leading clear code, since the counters above start at zero.
  reset();
  if (o.leadingClear) emitClear();
  if (!indices.empty()) {
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
      const int c = indices[i];
      // A prefix is below 4096 and an index below 2048, so the two halves cannot overlap and each
      // pair has its own key.
      const uint32_t key = (static_cast<uint32_t>(prefix) << 12) | static_cast<uint32_t>(c);
      auto it = table.find(key);
      if (it != table.end()) {
        prefix = it->second;
        continue;
      }
      emitData(prefix);
      if (encNext < 4096) table.emplace(key, static_cast<uint16_t>(encNext++));
      prefix = c;
      // A clear may come only here, after prefix has been set back to a plain index. A longer
      // string's code would mean nothing to a decoder that has just emptied its table.
      if (o.clearAfter > 0 && sinceClear >= o.clearAfter)
        emitClear();
      else if (o.clearWhenFull && decNext == 4096)
        emitClear();
    }
    // Flushes the string still pending. Empty input skips this, leaving just the clear and end
    // codes that the options ask for.
    emitData(prefix);
  }
  if (o.endCode) out.push_back({static_cast<uint16_t>(endCode), decWidth});
  return out;
}

std::vector<uint8_t> Pack(const std::vector<LzwCode>& codes) {
  BitPacker p;
  for (const LzwCode& c : codes) p.Put(c.code, c.width);
  return p.Bytes();
}

std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& indices, const LzwOptions& o) {
  return Pack(LzwEncodeCodes(indices, o));
}

// 300 bytes at the default size become a block of 255, a block of 45 and the zero terminator.
// Empty data gives the terminator alone.
std::vector<uint8_t> SubBlocks(const std::vector<uint8_t>& data, size_t blockSize, bool terminator) {
  if (blockSize < 1 || blockSize > 255) throw std::invalid_argument("SubBlocks: blockSize must be 1..255");
  std::vector<uint8_t> out;
  for (size_t pos = 0; pos < data.size(); pos += blockSize) {
    const size_t n = std::min(blockSize, data.size() - pos);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
               data.begin() + static_cast<std::ptrdiff_t>(pos + n));
  }
  if (terminator) out.push_back(0);
  return out;
}

// Four passes over the rows; for height 10 they give 0 8, then 4, then 2 6, then 1 3 5 7 9.
std::vector<int> InterlacedRowOrder(int height) {
  static const int kStart[4] = {0, 4, 2, 1};
  static const int kStep[4] = {8, 8, 4, 2};
  std::vector<int> order;
  for (int pass = 0; pass < 4; ++pass)
    for (int row = kStart[pass]; row < height; row += kStep[pass]) order.push_back(row);
  return order;
}

std::vector<uint8_t> Solid(int width, int height, uint8_t index) {
  return std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height), index);
}

GifBuilder& GifBuilder::Header(const std::string& version) {
  Raw({'G', 'I', 'F'});
  bytes_.insert(bytes_.end(), version.begin(), version.end());
  return *this;
}

GifBuilder& GifBuilder::Screen(int width, int height, int globalBits, int background, int aspect) {
  if (globalBits < 0 || globalBits > 8) throw std::invalid_argument("Screen: globalBits must be 0..8");
  // 0x70 sets the three colour resolution bits. The top bit marks a global table and the low three
  // hold its bit count less one, so 8 bits give 0xF7. The table itself is not written here;
  // ColorTable must follow with the same bits.
  uint8_t packed = 0x70;
  if (globalBits > 0) packed |= static_cast<uint8_t>(0x80 | (globalBits - 1));
  return ScreenPacked(width, height, packed, background, aspect);
}

GifBuilder& GifBuilder::ScreenPacked(int width, int height, uint8_t packed, int background, int aspect) {
  U16(width).U16(height).Byte(packed);
  return Byte(static_cast<uint8_t>(background)).Byte(static_cast<uint8_t>(aspect));
}

GifBuilder& GifBuilder::ColorTable(const std::vector<uint32_t>& rgb, int bits) {
  if (bits < 1 || bits > 8) throw std::invalid_argument("ColorTable: bits must be 1..8");
  const size_t entries = size_t{1} << bits;
  for (size_t i = 0; i < entries; ++i) {
    const uint32_t c = i < rgb.size() ? rgb[i] : 0;
    Byte(static_cast<uint8_t>(c >> 16)).Byte(static_cast<uint8_t>(c >> 8)).Byte(static_cast<uint8_t>(c));
  }
  return *this;
}

GifBuilder& GifBuilder::GraphicControl(int disposal, int delay, int transparentIndex) {
  // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: disposal 2 with a transparent
  // index gives 0x09.
  const uint8_t packed = static_cast<uint8_t>(((disposal & 7) << 2) | (transparentIndex >= 0 ? 1 : 0));
  Raw({0x21, 0xF9, 0x04, packed});
  U16(delay);
  Byte(static_cast<uint8_t>(transparentIndex >= 0 ? transparentIndex : 0));
  return Byte(0);
}

GifBuilder& GifBuilder::Comment(const std::string& text) {
  Raw({0x21, 0xFE});
  return Raw(SubBlocks(std::vector<uint8_t>(text.begin(), text.end())));
}

GifBuilder& GifBuilder::Extension(uint8_t label, const std::vector<std::vector<uint8_t>>& subBlocks) {
  Raw({0x21, label});
  // An empty sub-block writes a lone zero length, which a reader takes as the end of the
  // extension.
  for (const auto& block : subBlocks) {
    if (block.size() > 255) throw std::invalid_argument("Extension: sub-block over 255 bytes");
    Byte(static_cast<uint8_t>(block.size()));
    Raw(block);
  }
  return Byte(0);
}

GifBuilder& GifBuilder::Application(const std::string& identifier, const std::string& authCode,
                                    const std::vector<std::vector<uint8_t>>& subBlocks) {
  std::string id = identifier, auth = authCode;
  id.resize(8, ' ');
  auth.resize(3, ' ');
  std::vector<uint8_t> head(id.begin(), id.end());
  head.insert(head.end(), auth.begin(), auth.end());
  std::vector<std::vector<uint8_t>> blocks;
  blocks.push_back(head);
  blocks.insert(blocks.end(), subBlocks.begin(), subBlocks.end());
  return Extension(0xFF, blocks);
}

// The block holds a 1 and then the count, low byte first: 300 is written as 01 2C 01.
GifBuilder& GifBuilder::Loop(int count) {
  return Application("NETSCAPE", "2.0",
                     {{1, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>((count >> 8) & 0xFF)}});
}

GifBuilder& GifBuilder::Image(int left, int top, int width, int height, const std::vector<uint8_t>& indices,
                              const ImageOptions& o) {
  // Negative sizes are refused before the casts, which would turn them into huge unsigned values.
  if (width < 0 || height < 0 || indices.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    throw std::invalid_argument("Image: indices must hold width*height pixels");
  if (o.localBits < 0 || o.localBits > 8) throw std::invalid_argument("Image: localBits must be 0..8");
  uint8_t packed = o.interlaced ? 0x40 : 0x00;
  if (o.localBits > 0) packed |= static_cast<uint8_t>(0x80 | (o.localBits - 1));
  ImageDescriptor(left, top, width, height, packed);
  if (o.localBits > 0) ColorTable(o.localColors, o.localBits);

  std::vector<uint8_t> fileOrder;
  if (o.interlaced) {
    fileOrder.reserve(indices.size());
    // Rows are copied in the order the file stores them, so the encoder sees file order and its
    // strings run across the reordered rows.
    for (int row : InterlacedRowOrder(height)) {
      auto begin = indices.begin() + static_cast<std::ptrdiff_t>(row) * width;
      fileOrder.insert(fileOrder.end(), begin, begin + width);
    }
  }
  Byte(static_cast<uint8_t>(o.lzw.minCodeSize));
  return Raw(SubBlocks(LzwEncode(o.interlaced ? fileOrder : indices, o.lzw), o.blockSize, true));
}

GifBuilder& GifBuilder::ImageDescriptor(int left, int top, int width, int height, uint8_t packed) {
  Byte(0x2C);
  return U16(left).U16(top).U16(width).U16(height).Byte(packed);
}

GifBuilder& GifBuilder::Raw(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

GifBuilder& GifBuilder::Byte(uint8_t b) {
  bytes_.push_back(b);
  return *this;
}

// Low byte first, keeping only the low 16 bits: -1 is written as FF FF and 65536 as 00 00.
GifBuilder& GifBuilder::U16(int v) {
  return Byte(static_cast<uint8_t>(v & 0xFF)).Byte(static_cast<uint8_t>((v >> 8) & 0xFF));
}

GifBuilder& GifBuilder::Trailer() { return Byte(0x3B); }

}  // namespace testsupport
