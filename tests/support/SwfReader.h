// Reads back the uncompressed SWF movies the program writes. Every function
// here is bounds-checked and exception-free so it can also serve a fuzzer:
// malformed input yields false and a message, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

enum SwfTagCode {
  kTagEnd = 0,
  kTagShowFrame = 1,
  kTagDefineShape = 2,
  kTagPlaceObject = 4,
  kTagRemoveObject = 5,
  kTagSetBackgroundColor = 9,
  kTagDoAction = 12,
  kTagDefineBitsLossless = 20,
  kTagDefineShape2 = 22,
  kTagPlaceObject2 = 26,
  kTagRemoveObject2 = 28,
  kTagDefineBitsLossless2 = 36,
};

// Bitmap id a fill style carries when it draws nothing.
constexpr uint16_t kNoBitmap = 0xFFFF;

struct SwfRect {
  int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  int nbits = 0;
};

struct SwfTag {
  int code = 0;
  uint32_t length = 0;
  bool longHeader = false;
  size_t headerOffset = 0;  // offset of the tag header in the file
  std::vector<uint8_t> body;
};

struct SwfMovie {
  int version = 0;
  uint32_t fileLength = 0;  // as stated in the header
  size_t byteCount = 0;     // as actually parsed
  SwfRect frame;
  int headerLength = 0;       // bytes up to and including the frame count
  uint16_t frameRateRaw = 0;  // 8.8 fixed point
  uint16_t frameCount = 0;
  std::vector<SwfTag> tags;  // the End tag included, last
};

// Fails on a bad signature, a header, tag header or tag body running past
// the data, bytes after the End tag, or a missing End tag. Does not compare
// fileLength with the data size (CheckMovie does).
bool ParseSwf(const std::vector<uint8_t>& bytes, SwfMovie& movie, std::string& error);

std::vector<int> TagCodes(const SwfMovie& movie);

// Inflates one complete zlib stream starting at data. ok is false if the
// stream is damaged, incomplete, or would inflate to more than `limit`
// bytes. `consumed` (optional) receives the stream's compressed length.
std::vector<uint8_t> Inflate(const uint8_t* data, size_t size, bool& ok, size_t limit = SIZE_MAX,
                             size_t* consumed = nullptr);

struct SwfRgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct SwfBitmap {
  int code = 0;
  bool alpha = false;  // DefineBitsLossless2
  uint16_t id = 0;
  int format = 0;
  uint16_t width = 0, height = 0;
  int colorCount = 0;
  std::vector<SwfRgba> palette;      // a = 255 when !alpha
  std::vector<uint8_t> pixels;       // width*height indices, row padding removed
  bool paddingZero = true;           // every row padding byte was 0
  bool indexOutsidePalette = false;  // some pixel's index is >= colorCount
  size_t compressedSize = 0;
};

// Colour-mapped (format 3) only. Fails unless the body holds exactly one
// zlib stream inflating to the palette plus rows padded to 4 bytes.
bool DecodeBitsLossless(const SwfTag& tag, SwfBitmap& bitmap, std::string& error);

struct SwfMatrix {
  bool hasScale = false;
  int scaleBits = 0;
  int32_t scaleX = 0x10000, scaleY = 0x10000;  // 16.16 fixed point
  bool hasRotate = false;
  int rotateBits = 0;
  int32_t rotate0 = 0, rotate1 = 0;  // 16.16 fixed point
  int translateBits = 0;
  int32_t translateX = 0, translateY = 0;  // twips
};

struct SwfFillStyle {
  int type = 0;        // 0x00 solid, 0x40..0x43 bitmap
  uint32_t color = 0;  // 0xRRGGBB, solid fills
  uint16_t bitmapId = 0;
  SwfMatrix matrix;
  bool IsBitmap() const { return type >= 0x40 && type <= 0x43; }
};

struct SwfShapeRecord {
  enum Kind { kStyleChange, kStraightEdge, kCurvedEdge, kEnd };
  Kind kind = kEnd;
  int flags = 0;  // style change: UB[5] flags as read
  bool hasMove = false;
  int moveBits = 0;
  int32_t moveX = 0, moveY = 0;
  int fill0 = -1, fill1 = -1, line = -1;   // -1 = not changed by this record
  int numBits = 0;                         // edges: bits per delta as stored (NumBits + 2)
  bool general = false, vertical = false;  // straight edges
  int32_t dx = 0, dy = 0;                  // straight edges; vertical lines have dx 0 and so on
  int32_t controlDx = 0, controlDy = 0, anchorDx = 0, anchorDy = 0;  // curved edges
};

struct SwfShape {
  int code = 0;
  uint16_t id = 0;
  SwfRect bounds;
  std::vector<SwfFillStyle> fills;
  int lineStyleCount = 0;
  int fillBits = 0, lineBits = 0;
  std::vector<SwfShapeRecord> records;  // ends with a kEnd record
};

// DefineShape / DefineShape2. Rejects gradient fills, NewStyles records and
// bytes after the end record.
bool DecodeDefineShape(const SwfTag& tag, SwfShape& shape, std::string& error);

struct SwfPlace {
  int code = 0;
  int flags = 0;  // PlaceObject2 flags byte, 0 for PlaceObject
  bool move = false;
  bool hasCharacter = false;
  uint16_t characterId = 0;
  uint16_t depth = 0;
  bool hasMatrix = false;
  SwfMatrix matrix;
  bool hasRatio = false;
  uint16_t ratio = 0;
  bool hasClipDepth = false;
  uint16_t clipDepth = 0;
};

// PlaceObject (always with a matrix, no colour transform) and PlaceObject2
// without colour transform, name or clip actions.
bool DecodePlace(const SwfTag& tag, SwfPlace& place, std::string& error);

struct SwfRemove {
  int code = 0;
  bool hasCharacter = false;  // RemoveObject2 names only the depth
  uint16_t characterId = 0;
  uint16_t depth = 0;
};

bool DecodeRemove(const SwfTag& tag, SwfRemove& remove, std::string& error);

// 0xRRGGBB.
bool DecodeBackground(const SwfTag& tag, uint32_t& rgb, std::string& error);

// Structural well-formedness: stated file length and frame count match
// (the count saturating at 65535),
// only known tags, every known tag decodes (bitmap rows padded with
// zeros), ids are defined once, fills
// name bitmaps defined earlier (a kNoBitmap fill no record selects is
// allowed), records select existing styles, placements and removals name
// shapes defined earlier and agree with what each depth holds.
bool CheckMovie(const SwfMovie& movie, std::string& error);

}  // namespace testsupport
