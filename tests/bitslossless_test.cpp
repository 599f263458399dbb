/*
 * Builds small palette images from seeded noise, has the bitmap writer compress and spool them,
 * and takes the resulting tag bytes apart again. Frame makes the image, Tag turns it into bytes,
 * CheckTag verifies the fixed fields and inflates the rest, and Expected gives the uncompressed
 * data straight from the frame. One test compares the inflated data, the other the compressed
 * stream itself.
 */
#include "swf/BitsLossless.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "SpoolCapture.h"
#include "base/FrameImage.h"

using namespace movitra;

namespace {

using Bytes = std::vector<uint8_t>;

FrameImage Frame(int width, int height, int colors, int bytesPerColor, unsigned seed = 1) {
  FrameImage frame;
  // Indices stay below the colour count and padding bytes are zero. The extra byte keeps the
  // allocation non-empty even when the rows hold nothing.
  frame.characterId = 1;
  frame.width = width;
  frame.height = height;
  frame.colorCount = colors;
  frame.bytesPerColor = bytesPerColor;
  const size_t stride = static_cast<size_t>(width) + RowPad(width);
  frame.pixelStorage.reset(new uint8_t[stride * height + 1]);
  frame.pixelData = frame.pixelStorage.get();
  frame.palette.reset(new uint8_t[static_cast<size_t>(colors) * bytesPerColor]);
  std::mt19937 random(seed);
  for (int i = 0; i < colors * bytesPerColor; ++i) frame.palette[i] = static_cast<uint8_t>(random());
  for (int y = 0; y < height; ++y) {
    for (size_t x = 0; x < stride; ++x) {
      frame.pixelStorage[y * stride + x] = x < static_cast<size_t>(width) ? static_cast<uint8_t>(random() % colors) : 0;
    }
  }
  return frame;
}

Bytes Inflate(const uint8_t* data, size_t size) {
  // 1 MiB is ample here: the largest case holds 60000 indices, 768 palette bytes and any padding.
  // A larger result would make uncompress fail.
  Bytes out(1 << 20);
  uLongf outSize = out.size();
  EXPECT_EQ(uncompress(out.data(), &outSize, data, size), Z_OK);
  out.resize(outSize);
  return out;
}

// Little-endian. The top byte is widened before the shift, since a value of 128 or more moved up
// 24 bits would not fit a signed int.
uint32_t U32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

// The frame compressed at level 9 and spooled.
Bytes Tag(const FrameImage& frame) {
  Deflater deflater;
  CompressedBitmap bitmap;
  EXPECT_TRUE(CompressBitmap(frame, 9, deflater, bitmap));
  SpoolCapture capture;
  WriteBitsLossless(capture.spool, frame, bitmap);
  return capture.Bytes();
}

// The spooled tag, checked field by field; returns the inflated data.
Bytes CheckTag(const FrameImage& frame) {
  const Bytes tag = Tag(frame);
  EXPECT_GE(tag.size(), 14u);
  // EXPECT_GE only records a failure, so this return keeps the reads below inside the tag.
  if (tag.size() < 14) return {};
  const int code = frame.bytesPerColor == 4 ? 36 : 20;
  // The low six bits, all set, announce a separate 32-bit length: code 20 gives 1343, code 36
  // gives 2367. That length leaves out the 6 header bytes.
  EXPECT_EQ(tag[0] | tag[1] << 8, code * 64 + 63) << "always the long header";
  EXPECT_EQ(U32(tag, 2), tag.size() - 6);
  EXPECT_EQ(tag[6] | tag[7] << 8, frame.characterId);
  EXPECT_EQ(tag[8], 3);
  EXPECT_EQ(tag[9] | tag[10] << 8, frame.width);
  EXPECT_EQ(tag[11] | tag[12] << 8, frame.height);
  // Stored less one so that 256 colours fit a byte, as 255.
  EXPECT_EQ(tag[13], frame.colorCount - 1);
  return Inflate(tag.data() + 14, tag.size() - 14);
}

Bytes Expected(const FrameImage& frame) {
  const size_t paletteSize = static_cast<size_t>(frame.colorCount) * frame.bytesPerColor;
  const size_t rows = (static_cast<size_t>(frame.width) + RowPad(frame.width)) * frame.height;
  Bytes data(frame.palette.get(), frame.palette.get() + paletteSize);
  data.insert(data.end(), frame.pixelData, frame.pixelData + rows);
  return data;
}

TEST(BitsLossless, PaletteThenPaddedRows) {
  struct Case {
    int width, height, colors, bytesPerColor;
  };
  for (const Case& c : {Case{3, 2, 2, 3},
                        {3, 2, 2, 4},
                        {4, 3, 16, 3},
                        {5, 2, 256, 4},
                        {1, 1, 1, 3},
                        {0, 3, 4, 3},
                        {300, 200, 256, 3}}) {
    const FrameImage frame = Frame(c.width, c.height, c.colors, c.bytesPerColor);
    const Bytes data = CheckTag(frame);
    EXPECT_EQ(data, Expected(frame)) << c.width << "x" << c.height;
  }
  // The worked example: 6 palette bytes, then two rows of 3 indices and a zero.
  EXPECT_EQ(Expected(Frame(3, 2, 2, 3)).size(), 14u);
}

TEST(BitsLossless, SameStreamAsOneDeflateOverOneCopy) {
  // Noise does not compress, so the stream outgrows its input and the
  // output must be gathered over several calls.
  const FrameImage frame = Frame(100, 61, 256, 4, 7);
  const Bytes tag = Tag(frame);

  const Bytes input = Expected(frame);
  // compressBound gives the worst-case size, so noise that grows still fits.
  Bytes reference(compressBound(input.size()));
  uLongf size = reference.size();
  // The level must match the one in Tag, or the streams would differ.
  ASSERT_EQ(compress2(reference.data(), &size, input.data(), input.size(), 9), Z_OK);
  reference.resize(size);
  EXPECT_GT(reference.size(), input.size());
  EXPECT_EQ(Bytes(tag.begin() + 14, tag.end()), reference);
}

}  // namespace
