// Byte, bit-field and tag-header encoders shared by every SWF tag writer.
#pragma once

#include <cstdint>

namespace movitra {

// SWF positions and sizes are in twips.
constexpr int32_t kTwipsPerPixel = 20;

// Byte writers store at buffer[position] and advance position; the caller
// sizes the buffer.
void PutU8(int value, uint8_t* buffer, int& position);
void PutU16(int value, uint8_t* buffer, int& position);
void PutU32(uint32_t value, uint8_t* buffer, int& position);

// Short form (2 bytes) for lengths up to 62 unless forceLong, else the
// 6-byte long form.
void PutTagHeader(int tagCode, uint8_t* buffer, int& position, uint32_t length, bool forceLong);

// MSB-first bit writer over a caller's buffer. It only ORs bits in, so the
// target bytes must be zero. Each sequence of fields has a writer of its
// own: BitsBegin, PutBits/PutSBits..., BitsEnd.
struct BitWriter {
  int bitPos = 0;             // bits written since BitsBegin
  uint8_t* bytePtr = nullptr;  // the byte that takes the next bit
};
void BitsBegin(BitWriter& bits, uint8_t* buffer, int position);
void PutBits(BitWriter& bits, int bitCount, uint32_t value);
void PutSBits(BitWriter& bits, int bitCount, int32_t value);
// Pads to a byte boundary and advances position past the fields.
void BitsEnd(BitWriter& bits, int& position);

// Width of a signed field that holds both a and b (taken from magnitudes).
int BitsNeeded(int32_t a, int32_t b);
void WidenRange(int32_t value, int32_t& minimum, int32_t& maximum);

// RECT record at position (bytes must be zero); advances position past it.
void PutRect(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, uint8_t* buffer, int& position);

}  // namespace movitra
