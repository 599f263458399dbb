#include "support/ReferenceDecoder.h"

#include <algorithm>
#include <string>

namespace testsupport {

namespace {

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  int Byte() { return pos_ < bytes_.size() ? bytes_[pos_++] : (pos_++, -1); }
  int U16() {
    const int low = Byte(), high = Byte();
    return (low & 0xFF) | ((high & 0xFF) << 8);
  }
  void Skip(size_t n) { pos_ += n; }
  bool Past() const { return pos_ > bytes_.size(); }
  // Data of a sub-block chain up to its terminator (or the end).
  std::vector<uint8_t> SubBlocks() {
    std::vector<uint8_t> data;
    for (int length = Byte(); length > 0; length = Byte()) {
      for (int i = 0; i < length && !AtEnd(); ++i) data.push_back(static_cast<uint8_t>(Byte()));
    }
    return data;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

// The rows of an image in the order its data fills them.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
  return rows;
}

// The indices the data yields, in data order, as many as it yields before it
// ends: at the end code, after the last complete code, at a first code (or
// one after a clear code) that is not a root code, at a second clear code in
// a row, or at any code after one that is still not in the table.
std::vector<uint8_t> Lzw(const std::vector<uint8_t>& data, int minCodeSize, size_t wanted) {
  std::vector<uint8_t> out;
  const size_t clear = size_t{1} << minCodeSize;
  std::vector<std::vector<uint8_t>> table;
  int width = 0;
  long prev = -1;
  bool begun = false;
  auto reset = [&] {
    table.assign(clear + 2, {});
    for (size_t i = 0; i < clear; ++i) table[i] = {static_cast<uint8_t>(i)};
    width = minCodeSize + 1;
    prev = -1;
  };
  reset();
  size_t bit = 0;
  while (out.size() < wanted && bit + static_cast<size_t>(width) <= data.size() * 8) {
    size_t code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= static_cast<size_t>((data[bit / 8] >> (bit % 8)) & 1) << i;
    if (code == clear) {
      if (prev < 0 && begun) break;
      begun = true;
      reset();
      continue;
    }
    begun = true;
    if (code == clear + 1) break;
    std::vector<uint8_t> string;
    if (prev < 0) {
      if (code >= clear) break;
      string = table[code];
    } else if (static_cast<size_t>(prev) >= table.size()) {
      break;
    } else if (code < table.size()) {
      string = table[code];
    } else {
      string = table[static_cast<size_t>(prev)];
      string.push_back(string[0]);
    }
    out.insert(out.end(), string.begin(), string.end());
    if (prev >= 0 && table.size() < 4096) {
      std::vector<uint8_t> added = table[static_cast<size_t>(prev)];
      added.push_back(string[0]);
      table.push_back(added);
      if (table.size() == (size_t{1} << width) && width < 12) ++width;
    }
    prev = static_cast<long>(code);
  }
  if (out.size() > wanted) out.resize(wanted);
  return out;
}

// An application extension after its label: takes a looping one's count
// when none was taken before.
void ReadApplication(Reader& in, ReferenceGif& gif) {
  const int idLength = in.Byte();
  if (idLength <= 0) return;  // the terminator (or the end) already
  std::string id;
  for (int i = 0; i < idLength; ++i) id += static_cast<char>(in.Byte());
  const int dataLength = in.Byte();
  if (dataLength <= 0) return;
  std::vector<int> data;
  for (int i = 0; i < dataLength; ++i) data.push_back(in.Byte());
  if (in.Past()) return;
  const bool looping = id == "NETSCAPE2.0" || id == "ANIMEXTS1.0";
  if (looping && dataLength >= 3 && data[0] == 1 && gif.loopCount < 0) gif.loopCount = data[1] | (data[2] << 8);
  in.SubBlocks();
}

}  // namespace

ReferenceGif ReferenceDecode(const std::vector<uint8_t>& gif, uint64_t maxScreenPixels) {
  ReferenceGif result;
  Reader in(gif);
  if (in.Byte() != 'G' || in.Byte() != 'I' || in.Byte() != 'F') return result;
  in.Skip(3);
  result.screenWidth = in.U16();
  result.screenHeight = in.U16();
  const int packed = in.Byte();
  in.Skip(2);
  if (packed & 0x80) in.Skip(size_t{3} << ((packed & 7) + 1));
  if (in.Past()) return result;
  const int sw = result.screenWidth, sh = result.screenHeight;
  for (;;) {
    const int introducer = in.Byte();
    if (introducer < 0 || introducer == 0x3B) break;
    if (introducer == 0x21) {
      // A graphic control extension's fields are taken by position, its
      // block size unread.
      const int label = in.Byte();
      if (label == 0xFF) {
        ReadApplication(in, result);
        continue;
      }
      if (label == 0xF9) in.Skip(5);
      in.SubBlocks();
      continue;
    }
    if (introducer != 0x2C) continue;
    ReferenceImage image;
    image.left = in.U16();
    image.top = in.U16();
    image.width = in.U16();
    image.height = in.U16();
    const int flags = in.Byte();
    if (in.Past() || image.left > sw || image.height > sh) break;
    if (static_cast<uint64_t>(sw) * static_cast<uint64_t>(sh) > maxScreenPixels) break;
    if (flags & 0x80) in.Skip(size_t{3} << ((flags & 7) + 1));
    if (in.Past()) break;
    const int minCodeSize = in.Byte();
    const std::vector<uint8_t> data = in.SubBlocks();
    image.screen.assign(static_cast<size_t>(sw) * static_cast<size_t>(sh), 0);
    if (minCodeSize >= 2 && minCodeSize <= 11) {
      const size_t area = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
      const std::vector<uint8_t> indices = Lzw(data, minCodeSize, area);
      const std::vector<int> rows = RowOrder(image.height, (flags & 0x40) != 0);
      for (size_t i = 0; i < indices.size(); ++i) {
        const int x = image.left + static_cast<int>(i % static_cast<size_t>(image.width));
        const int y = image.top + rows[i / static_cast<size_t>(image.width)];
        if (x < sw && y < sh) image.screen[static_cast<size_t>(y) * static_cast<size_t>(sw) + x] = indices[i];
      }
    }
    result.images.push_back(std::move(image));
  }
  return result;
}

}  // namespace testsupport
