/*
 * Writes the SWF format's basic values into a caller's buffer: little-endian integers, tag headers
 * and bit-packed rectangles. The byte functions advance position themselves, while bit fields go
 * through a BitWriter, whose size reaches position only in BitsEnd. No function checks for room.
 */
#include "swf/Encoding.h"

#include <cstdlib>

namespace movitra {

void PutU8(int value, uint8_t* buffer, int& position) {
  buffer[position++] = static_cast<uint8_t>(value & 0xFF);
}

void PutU16(int value, uint8_t* buffer, int& position) {
  buffer[position++] = static_cast<uint8_t>(value & 0xFF);
  buffer[position++] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void PutU32(uint32_t value, uint8_t* buffer, int& position) {
  for (int i = 0; i < 4; ++i) buffer[position++] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
}

void PutTagHeader(int tagCode, uint8_t* buffer, int& position, uint32_t length, bool forceLong) {
  // A length field of 63 marks the long form, so a length of exactly 63 needs it too. Tag 4 with
  // length 5 is 261, written 05 01.
  if (forceLong || length >= 63) {
    PutU16(tagCode * 64 + 63, buffer, position);
    PutU32(length, buffer, position);
  } else {
    PutU16(tagCode * 64 + static_cast<int>(length & 63), buffer, position);
  }
}

void BitsBegin(BitWriter& bits, uint8_t* buffer, int position) {
  bits.bytePtr = buffer + position;
  bits.bitPos = 0;
}

void PutBits(BitWriter& bits, int bitCount, uint32_t value) {
  for (int i = bitCount - 1; i >= 0; --i) {
    // Bits are only ever set, highest first, so the buffer must be zero beforehand.
    if ((value >> i) & 1u) *bits.bytePtr |= static_cast<uint8_t>(0x80u >> (bits.bitPos % 8));
    ++bits.bitPos;
    if (bits.bitPos % 8 == 0) ++bits.bytePtr;
  }
}

void PutSBits(BitWriter& bits, int bitCount, int32_t value) {
  if (bitCount <= 0) return;
  const uint32_t raw = static_cast<uint32_t>(value);
  if (value >= 0) {
    PutBits(bits, bitCount, raw);
  } else {
    // Two's complement cut to bitCount: -3 in 4 bits is 1101.
    const uint32_t sign = bitCount >= 32 ? 0x80000000u : (1u << (bitCount - 1));
    PutBits(bits, bitCount, (raw & (sign - 1)) | sign);
  }
}

void BitsEnd(BitWriter& bits, int& position) {
  if (bits.bitPos % 8 != 0) bits.bitPos += 8 - bits.bitPos % 8;
  position += bits.bitPos / 8;
}

int BitsNeeded(int32_t a, int32_t b) {
  // Widened first, since the magnitude of the lowest int32_t doesn't fit in 32 signed bits.
  const uint32_t ma = static_cast<uint32_t>(std::abs(static_cast<int64_t>(a)));
  const uint32_t mb = static_cast<uint32_t>(std::abs(static_cast<int64_t>(b)));
  uint32_t m = ma > mb ? ma : mb;
  if (m == 0) return 0;
  int bits = 0;
  while (m != 0) {
    ++bits;
    m >>= 1;
  }
  // One more bit for the sign: 100 takes 7 bits, so 8.
  return bits + 1;
}

void WidenRange(int32_t value, int32_t& minimum, int32_t& maximum) {
  if (value < minimum) minimum = value;
  if (value > maximum) maximum = value;
}

void PutRect(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, uint8_t* buffer, int& position) {
  int32_t lo = xMin, hi = xMin;
  WidenRange(xMax, lo, hi);
  WidenRange(yMax, lo, hi);
  WidenRange(yMin, lo, hi);
  const int nbits = BitsNeeded(lo, hi);
  BitWriter bits;
  BitsBegin(bits, buffer, position);
  // The width itself has five bits, so coordinates must stay below 2^30 in magnitude. The corners
  // 0,0 and 100,50 take 5 + 4 * 8 = 37 bits, padded to 5 bytes.
  PutBits(bits, 5, static_cast<uint32_t>(nbits));
  PutSBits(bits, nbits, xMin);
  PutSBits(bits, nbits, xMax);
  PutSBits(bits, nbits, yMin);
  PutSBits(bits, nbits, yMax);
  BitsEnd(bits, position);
}

}  // namespace movitra
