/*
 * Reads an uncompressed SWF movie and judges whether it is consistent. ParseSwf cuts the bytes
 * into tags, the Decode functions turn one tag's body into a struct through a bit-level Reader,
 * and CheckMovie walks the tags in order, decoding them and tracking which characters exist and
 * which depths are filled. A failure returns false with a message in error, and the output may
 * then be partly filled. CheckMovie relies on the header fields and byte count that ParseSwf
 * stored.
 */
#include "SwfReader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <map>

namespace testsupport {
namespace {

// Byte reads align first; bit reads go most significant bit first.
class Reader {
 public:
  // Borrows the bytes, which must outlive the Reader.
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // With 2 bytes, pos_ 0 and bit_ 3 this is 2 * 8 - 3 = 13. bit_ is nonzero only inside an
  // existing byte, so the subtraction cannot wrap.
  size_t RemainingBits() const { return (size_ - pos_) * 8 - bit_; }
  size_t Position() const { return pos_; }

  // Checks the whole count before it consumes anything, so a failed read leaves the position where
  // it was. Three bits from 0xA0 (1010 0000) give 101, or 5; a count of 0 succeeds with 0.
  bool Bits(int count, uint32_t& value) {
    value = 0;
    if (count < 0 || count > 32 || static_cast<size_t>(count) > RemainingBits()) return false;
    for (int i = 0; i < count; ++i) {
      const uint32_t bit = (data_[pos_] >> (7 - bit_)) & 1u;
      value = (value << 1) | bit;
      if (++bit_ == 8) {
        bit_ = 0;
        ++pos_;
      }
    }
    return true;
  }
  bool Int(int count, int& value) {
    uint32_t v = 0;
    if (!Bits(count, v)) return false;
    value = static_cast<int>(v);
    return true;
  }
  bool Flag(bool& value) {
    uint32_t v = 0;
    if (!Bits(1, v)) return false;
    value = v != 0;
    return true;
  }
  // Copies the field's top bit into the bits above it: 11110 in 5 bits is 30, and or-ing in ~31
  // makes it -2. A count of 32 needs no extension and is left out because a shift by 32 is
  // undefined.
  bool Signed(int count, int32_t& value) {
    uint32_t v = 0;
    if (!Bits(count, v)) return false;
    if (count > 0 && count < 32 && ((v >> (count - 1)) & 1u)) v |= ~((1u << count) - 1u);
    value = static_cast<int32_t>(v);
    return true;
  }
  // Drops the unread rest of a partly read byte; at a byte boundary it does nothing.
  void Align() {
    if (bit_ != 0) {
      bit_ = 0;
      ++pos_;
    }
  }
  // Caller has checked n <= RemainingBytes().
  void Skip(size_t n) {
    Align();
    pos_ += n;
  }
  // Aligning here is what makes U8, U16 and U32 start on a whole byte, since each calls this
  // first.
  size_t RemainingBytes() {
    Align();
    return size_ - pos_;
  }
  bool U8(uint8_t& v) {
    if (RemainingBytes() < 1) return false;
    v = data_[pos_++];
    return true;
  }
  // Low byte first: 0x34 0x12 reads as 0x1234.
  bool U16(uint16_t& v) {
    if (RemainingBytes() < 2) return false;
    v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (RemainingBytes() < 4) return false;
    // The casts come before the shifts, as a byte of 0x80 or more shifted by 24 would overflow an
    // int.
    v = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
        (static_cast<uint32_t>(data_[pos_ + 2]) << 16) | (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  // Bits of data_[pos_] already read, 0 to 7.
  int bit_ = 0;
};

// One 5-bit width serves all four fields, which come as xMin, xMax, yMin, yMax. With a width of 15
// that is 5 + 4 * 15 = 65 bits, so aligning ends it after 9 bytes.
bool ReadRect(Reader& r, SwfRect& rect) {
  if (!r.Int(5, rect.nbits)) return false;
  if (!r.Signed(rect.nbits, rect.xMin) || !r.Signed(rect.nbits, rect.xMax) || !r.Signed(rect.nbits, rect.yMin) ||
      !r.Signed(rect.nbits, rect.yMax))
    return false;
  r.Align();
  return true;
}

// Scale and rotation are each present only if their flag bit is set, otherwise the SwfMatrix
// defaults remain. Translation has no flag, but its width may be 0: the shortest matrix is 1 + 1 +
// 5 = 7 bits, one byte once aligned.
bool ReadMatrix(Reader& r, SwfMatrix& m) {
  r.Align();
  m = SwfMatrix();
  if (!r.Flag(m.hasScale)) return false;
  if (m.hasScale && (!r.Int(5, m.scaleBits) || !r.Signed(m.scaleBits, m.scaleX) || !r.Signed(m.scaleBits, m.scaleY)))
    return false;
  if (!r.Flag(m.hasRotate)) return false;
  if (m.hasRotate &&
      (!r.Int(5, m.rotateBits) || !r.Signed(m.rotateBits, m.rotate0) || !r.Signed(m.rotateBits, m.rotate1)))
    return false;
  if (!r.Int(5, m.translateBits) || !r.Signed(m.translateBits, m.translateX) ||
      !r.Signed(m.translateBits, m.translateY))
    return false;
  r.Align();
  return true;
}

Reader BodyReader(const SwfTag& tag) { return Reader(tag.body.data(), tag.body.size()); }

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string& error, const std::string& message) {
  error = message;
  return false;
}

// Shows the low 8 bits alone, as two digits: 42 gives "0x2a".
std::string Hex(int v) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s = "0x";
  s += kDigits[(v >> 4) & 15];
  s += kDigits[v & 15];
  return s;
}

// True means bytes were left over, so callers negate it for their own result. Padding bits in the
// last byte read are not counted, because RemainingBytes aligns first.
bool TrailingBytes(Reader& r, std::string& error, const char* what) {
  const size_t left = r.RemainingBytes();
  if (left == 0) return false;
  error = std::string(what) + ": " + std::to_string(left) + " unexpected trailing byte(s)";
  return true;
}

}  // namespace

bool ParseSwf(const std::vector<uint8_t>& bytes, SwfMovie& movie, std::string& error) {
  movie = SwfMovie();
  // Kept beside the header's own length so that CheckMovie can compare the two.
  movie.byteCount = bytes.size();
  if (bytes.size() < 8) return Fail(error, "file shorter than the 8-byte signature and length");
  if (bytes[0] == 'C' && bytes[1] == 'W' && bytes[2] == 'S') return Fail(error, "compressed movie (CWS), expected FWS");
  if (bytes[0] != 'F' || bytes[1] != 'W' || bytes[2] != 'S') return Fail(error, "bad signature, expected FWS");
  movie.version = bytes[3];

  Reader r(bytes.data(), bytes.size());
  // Passes the signature and version, which were taken from bytes directly.
  r.Skip(4);
  if (!r.U32(movie.fileLength)) return Fail(error, "header truncated");
  if (!ReadRect(r, movie.frame) || !r.U16(movie.frameRateRaw) || !r.U16(movie.frameCount))
    return Fail(error, "header truncated");
  movie.headerLength = static_cast<int>(r.Position());

  bool sawEnd = false;
  while (r.RemainingBytes() > 0) {
    const size_t offset = r.Position();
    // Tested at the top of the next pass, so that whatever follows End is reported with its size
    // instead of being parsed as a tag.
    if (sawEnd)
      return Fail(error, std::to_string(bytes.size() - offset) + " byte(s) after the End tag at offset " +
                             std::to_string(offset));
    SwfTag tag;
    tag.headerOffset = offset;
    uint16_t codeAndLength = 0;
    if (!r.U16(codeAndLength)) return Fail(error, "tag header truncated at offset " + std::to_string(offset));
    // The upper 10 bits are the code and the lower 6 the length: 0x0243 is 579, so code 9 and
    // length 3.
    tag.code = codeAndLength >> 6;
    tag.length = codeAndLength & 0x3F;
    // A length field of 63 means the real length follows in 32 bits.
    if (tag.length == 0x3F) {
      tag.longHeader = true;
      if (!r.U32(tag.length)) return Fail(error, "long tag header truncated at offset " + std::to_string(offset));
    }
    const size_t start = r.Position();
    // Compares with the bytes left rather than adding length to start, so a huge length cannot
    // wrap. The copy below depends on this check.
    if (tag.length > bytes.size() - start)
      return Fail(error, "tag " + std::to_string(tag.code) + " at offset " + std::to_string(offset) +
                             " runs past the end (length " + std::to_string(tag.length) + ", " +
                             std::to_string(bytes.size() - start) + " byte(s) left)");
    // Copies the body, so a tag stays valid after the input is gone.
    tag.body.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                    bytes.begin() + static_cast<std::ptrdiff_t>(start + tag.length));
    r.Skip(tag.length);
    if (tag.code == kTagEnd) sawEnd = true;
    movie.tags.push_back(std::move(tag));
  }
  if (!sawEnd) return Fail(error, "no End tag");
  return true;
}

std::vector<int> TagCodes(const SwfMovie& movie) {
  std::vector<int> codes;
  for (const SwfTag& t : movie.tags) codes.push_back(t.code);
  return codes;
}

// Sets ok only when the zlib stream reaches its end within limit bytes of output. On failure the
// output gathered so far is still returned. consumed, if given, tells how much input was used,
// which lets the caller notice bytes after the stream.
std::vector<uint8_t> Inflate(const uint8_t* data, size_t size, bool& ok, size_t limit, size_t* consumed) {
  ok = false;
  std::vector<uint8_t> out;
  if (consumed) *consumed = 0;
  // zlib counts its input in a uInt, so a larger size would be cut by the cast below.
  if (size > UINT_MAX) return out;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return out;
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(size);
  uint8_t buffer[16384];
  for (;;) {
    zs.next_out = buffer;
    zs.avail_out = sizeof buffer;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t produced = sizeof buffer - zs.avail_out;
    // A chunk that would pass the limit is dropped whole: with a limit of 20000, a first chunk of
    // 16384 is kept and a second of 5000 ends the loop. out never exceeds limit, so the
    // subtraction cannot wrap.
    if (produced > limit - out.size()) break;
    out.insert(out.end(), buffer, buffer + produced);
    if (rc == Z_STREAM_END) {
      ok = true;
      break;
    }
    // Input that stops early ends here too, since inflate returns Z_BUF_ERROR once it can make no
    // progress.
    if (rc != Z_OK) break;
  }
  if (consumed) *consumed = size - zs.avail_in;
  inflateEnd(&zs);
  return out;
}

// The inflated data is the palette followed by the rows of indices. Its exact size is worked out
// from the header first, then used both as the inflation limit and as the size to match, so the
// loops below can index without further checks.
bool DecodeBitsLossless(const SwfTag& tag, SwfBitmap& bitmap, std::string& error) {
  bitmap = SwfBitmap();
  if (tag.code != kTagDefineBitsLossless && tag.code != kTagDefineBitsLossless2)
    return Fail(error, "not a DefineBitsLossless tag: code " + std::to_string(tag.code));
  bitmap.code = tag.code;
  bitmap.alpha = tag.code == kTagDefineBitsLossless2;
  Reader r = BodyReader(tag);
  uint8_t format = 0, tableSize = 0;
  if (!r.U16(bitmap.id) || !r.U8(format) || !r.U16(bitmap.width) || !r.U16(bitmap.height))
    return Fail(error, "bitmap header truncated");
  bitmap.format = format;
  if (format != 3) return Fail(error, "bitmap format " + std::to_string(format) + ", only 3 is expected");
  if (!r.U8(tableSize)) return Fail(error, "bitmap colour table size missing");
  // The field holds the count minus one, so 255 means 256 colours.
  bitmap.colorCount = tableSize + 1;

  const size_t entryBytes = bitmap.alpha ? 4 : 3;
  // Rows are padded to a multiple of 4 bytes: a width of 5 gives (5 + 3) & ~3 = 8.
  const size_t stride = (static_cast<size_t>(bitmap.width) + 3) & ~size_t{3};
  const size_t paletteBytes = static_cast<size_t>(bitmap.colorCount) * entryBytes;
  // For 4 colours without alpha and 10 x 2 pixels: 4 * 3 + 12 * 2 = 36 bytes.
  const size_t expected = paletteBytes + stride * bitmap.height;
  const size_t start = r.Position();
  const size_t compressed = tag.body.size() - start;
  bool ok = false;
  size_t consumed = 0;
  const std::vector<uint8_t> data = Inflate(tag.body.data() + start, compressed, ok, expected, &consumed);
  if (!ok) {
    if (data.size() >= expected)
      return Fail(error, "bitmap data inflates to more than the expected " + std::to_string(expected) + " bytes");
    return Fail(error, "bitmap zlib stream damaged or incomplete");
  }
  if (consumed != compressed)
    return Fail(error, std::to_string(compressed - consumed) + " byte(s) after the bitmap zlib stream");
  // The limit rules out more than expected, so this catches a stream that ends properly but too
  // soon.
  if (data.size() != expected)
    return Fail(error, "bitmap data inflates to " + std::to_string(data.size()) + " bytes, expected " +
                           std::to_string(expected));
  bitmap.compressedSize = compressed;

  for (int i = 0; i < bitmap.colorCount; ++i) {
    const uint8_t* p = data.data() + static_cast<size_t>(i) * entryBytes;
    SwfRgba c;
    c.r = p[0];
    c.g = p[1];
    c.b = p[2];
    // Entries without alpha are three bytes long and count as opaque.
    c.a = bitmap.alpha ? p[3] : 255;
    bitmap.palette.push_back(c);
  }
  bitmap.pixels.reserve(static_cast<size_t>(bitmap.width) * bitmap.height);
  for (size_t y = 0; y < bitmap.height; ++y) {
    const uint8_t* row = data.data() + paletteBytes + y * stride;
    for (size_t x = 0; x < stride; ++x) {
      // Padding is left out of pixels; a nonzero byte is just noted here, and CheckMovie rejects
      // the movie for it.
      if (x >= bitmap.width) {
        if (row[x] != 0) bitmap.paddingZero = false;
        continue;
      }
      // GIF data may hold indices its colour table lacks; they pass
      // through unchanged, so only note them.
      if (row[x] >= bitmap.colorCount) bitmap.indexOutsidePalette = true;
      bitmap.pixels.push_back(row[x]);
    }
  }
  return true;
}

// Reads the body strictly in order: bounds, fill styles, line styles, the two style bit counts,
// then records up to the end record. The fields have no markers of their own, so a style or record
// that cannot be read in full ends the decoding.
bool DecodeDefineShape(const SwfTag& tag, SwfShape& shape, std::string& error) {
  shape = SwfShape();
  if (tag.code != kTagDefineShape && tag.code != kTagDefineShape2)
    return Fail(error, "not a DefineShape tag: code " + std::to_string(tag.code));
  shape.code = tag.code;
  Reader r = BodyReader(tag);
  if (!r.U16(shape.id) || !ReadRect(r, shape.bounds)) return Fail(error, "shape header truncated");

  uint8_t count8 = 0;
  uint16_t count = 0;
  if (!r.U8(count8)) return Fail(error, "fill style count missing");
  count = count8;
  // A count byte of 255 says that the real count follows in 16 bits.
  if (count8 == 0xFF && !r.U16(count)) return Fail(error, "extended fill style count missing");
  for (int i = 0; i < count; ++i) {
    SwfFillStyle fill;
    uint8_t type = 0;
    if (!r.U8(type)) return Fail(error, "fill style " + std::to_string(i + 1) + " truncated");
    fill.type = type;
    if (type == 0x00) {
      uint8_t rgb[3];
      if (!r.U8(rgb[0]) || !r.U8(rgb[1]) || !r.U8(rgb[2]))
        return Fail(error, "solid fill style " + std::to_string(i + 1) + " truncated");
      // Packed as 0xRRGGBB: the bytes 255, 128, 0 give 0xFF8000.
      fill.color = (static_cast<uint32_t>(rgb[0]) << 16) | (rgb[1] << 8) | rgb[2];
    } else if (fill.IsBitmap()) {
      if (!r.U16(fill.bitmapId) || !ReadMatrix(r, fill.matrix))
        return Fail(error, "bitmap fill style " + std::to_string(i + 1) + " truncated");
    } else {
      // The size of an unknown style is not known, so nothing after it could be located.
      return Fail(error, "unsupported fill style type " + Hex(type));
    }
    shape.fills.push_back(fill);
  }

  if (!r.U8(count8)) return Fail(error, "line style count missing");
  count = count8;
  if (count8 == 0xFF && !r.U16(count)) return Fail(error, "extended line style count missing");
  // Just the number of line styles is kept, for CheckMovie to test selections against; the loop
  // reads their widths and colours to get past them.
  shape.lineStyleCount = count;
  for (int i = 0; i < count; ++i) {
    uint16_t width = 0;
    uint8_t c = 0;
    if (!r.U16(width) || !r.U8(c) || !r.U8(c) || !r.U8(c))
      return Fail(error, "line style " + std::to_string(i + 1) + " truncated");
  }

  // These widths hold for every later style change, as records that bring new styles are refused.
  if (!r.Int(4, shape.fillBits) || !r.Int(4, shape.lineBits)) return Fail(error, "style bit counts missing");
  for (;;) {
    // Messages number the records from 1.
    const std::string where = "shape record " + std::to_string(shape.records.size() + 1);
    SwfShapeRecord rec;
    bool isEdge = false;
    if (!r.Flag(isEdge)) return Fail(error, where + ": no end record");
    if (!isEdge) {
      if (!r.Int(5, rec.flags)) return Fail(error, where + " truncated");
      // A non-edge record with all five flags clear ends the shape. It is stored as well, so a
      // decoded list finishes with kEnd.
      if (rec.flags == 0) {
        rec.kind = SwfShapeRecord::kEnd;
        shape.records.push_back(rec);
        break;
      }
      rec.kind = SwfShapeRecord::kStyleChange;
      if (rec.flags & 0x10) return Fail(error, where + ": NewStyles is not expected");
      // The optional fields follow in the order move, fill 0, fill 1, line, whatever their flag
      // bits' values. A field whose flag is clear keeps its default from SwfShapeRecord.
      if (rec.flags & 0x01) {
        rec.hasMove = true;
        if (!r.Int(5, rec.moveBits) || !r.Signed(rec.moveBits, rec.moveX) || !r.Signed(rec.moveBits, rec.moveY))
          return Fail(error, where + ": move truncated");
      }
      if ((rec.flags & 0x02) && !r.Int(shape.fillBits, rec.fill0))
        return Fail(error, where + ": fill style 0 truncated");
      if ((rec.flags & 0x04) && !r.Int(shape.fillBits, rec.fill1))
        return Fail(error, where + ": fill style 1 truncated");
      if ((rec.flags & 0x08) && !r.Int(shape.lineBits, rec.line)) return Fail(error, where + ": line style truncated");
    } else {
      bool straight = false;
      if (!r.Flag(straight) || !r.Int(4, rec.numBits)) return Fail(error, where + " truncated");
      // The 4-bit field holds the width minus 2, so 0 to 15 stand for 2 to 17 bits.
      rec.numBits += 2;
      if (straight) {
        rec.kind = SwfShapeRecord::kStraightEdge;
        if (!r.Flag(rec.general)) return Fail(error, where + " truncated");
        // A general line stores both deltas. Otherwise one bit picks the axis and a single delta
        // follows, with the other axis left at its default.
        if (rec.general) {
          if (!r.Signed(rec.numBits, rec.dx) || !r.Signed(rec.numBits, rec.dy))
            return Fail(error, where + ": line deltas truncated");
        } else {
          int32_t delta = 0;
          if (!r.Flag(rec.vertical) || !r.Signed(rec.numBits, delta))
            return Fail(error, where + ": line delta truncated");
          (rec.vertical ? rec.dy : rec.dx) = delta;
        }
      } else {
        rec.kind = SwfShapeRecord::kCurvedEdge;
        if (!r.Signed(rec.numBits, rec.controlDx) || !r.Signed(rec.numBits, rec.controlDy) ||
            !r.Signed(rec.numBits, rec.anchorDx) || !r.Signed(rec.numBits, rec.anchorDy))
          return Fail(error, where + ": curve deltas truncated");
      }
    }
    shape.records.push_back(rec);
  }
  // Padding bits after the end record are fine, whole bytes are not.
  return !TrailingBytes(r, error, "DefineShape");
}

// PlaceObject has a fixed layout with character, depth and matrix, while in PlaceObject2 a flag
// byte tells which fields follow. The hasX members let callers treat both forms alike.
bool DecodePlace(const SwfTag& tag, SwfPlace& place, std::string& error) {
  place = SwfPlace();
  place.code = tag.code;
  Reader r = BodyReader(tag);
  if (tag.code == kTagPlaceObject) {
    place.hasCharacter = true;
    place.hasMatrix = true;
    if (!r.U16(place.characterId) || !r.U16(place.depth) || !ReadMatrix(r, place.matrix))
      return Fail(error, "PlaceObject truncated");
    return !TrailingBytes(r, error, "PlaceObject");
  }
  if (tag.code != kTagPlaceObject2) return Fail(error, "not a PlaceObject tag: code " + std::to_string(tag.code));
  uint8_t flags = 0;
  if (!r.U8(flags) || !r.U16(place.depth)) return Fail(error, "PlaceObject2 truncated");
  place.flags = flags;
  // These are the three bits with no field below. Their data would go unread and be mistaken for
  // other fields or trailing bytes.
  if (flags & (0x08 | 0x20 | 0x80)) return Fail(error, "PlaceObject2 flags " + Hex(flags) + " not expected");
  place.move = flags & 0x01;
  place.hasCharacter = flags & 0x02;
  place.hasMatrix = flags & 0x04;
  place.hasRatio = flags & 0x10;
  place.hasClipDepth = flags & 0x40;
  // The order of these four reads is the order in the body and must stay.
  if (place.hasCharacter && !r.U16(place.characterId)) return Fail(error, "PlaceObject2 character id truncated");
  if (place.hasMatrix && !ReadMatrix(r, place.matrix)) return Fail(error, "PlaceObject2 matrix truncated");
  if (place.hasRatio && !r.U16(place.ratio)) return Fail(error, "PlaceObject2 ratio truncated");
  if (place.hasClipDepth && !r.U16(place.clipDepth)) return Fail(error, "PlaceObject2 clip depth truncated");
  return !TrailingBytes(r, error, "PlaceObject2");
}

// RemoveObject names the character as well as the depth, RemoveObject2 the depth alone.
// hasCharacter tells CheckMovie whether there is a character to compare.
bool DecodeRemove(const SwfTag& tag, SwfRemove& remove, std::string& error) {
  remove = SwfRemove();
  remove.code = tag.code;
  Reader r = BodyReader(tag);
  if (tag.code == kTagRemoveObject) {
    remove.hasCharacter = true;
    if (!r.U16(remove.characterId) || !r.U16(remove.depth)) return Fail(error, "RemoveObject truncated");
  } else if (tag.code == kTagRemoveObject2) {
    if (!r.U16(remove.depth)) return Fail(error, "RemoveObject2 truncated");
  } else {
    return Fail(error, "not a RemoveObject tag: code " + std::to_string(tag.code));
  }
  return !TrailingBytes(r, error, "RemoveObject");
}

bool DecodeBackground(const SwfTag& tag, uint32_t& rgb, std::string& error) {
  rgb = 0;
  if (tag.code != kTagSetBackgroundColor)
    return Fail(error, "not a SetBackgroundColor tag: code " + std::to_string(tag.code));
  // The exact size check is what allows the three bytes to be indexed directly.
  if (tag.body.size() != 3)
    return Fail(error, "SetBackgroundColor body is " + std::to_string(tag.body.size()) + " bytes, expected 3");
  rgb = (static_cast<uint32_t>(tag.body[0]) << 16) | (tag.body[1] << 8) | tag.body[2];
  return true;
}

// Plays the tags in order against two maps: a character must be defined before use, and a depth
// filled before it is changed or cleared. Stops at the first violation, and compares the frame
// total with the header once all tags have passed.
bool CheckMovie(const SwfMovie& movie, std::string& error) {
  if (movie.fileLength != movie.byteCount)
    return Fail(error, "header states " + std::to_string(movie.fileLength) + " bytes, file has " +
                           std::to_string(movie.byteCount));
  if (movie.frame.xMin > movie.frame.xMax || movie.frame.yMin > movie.frame.yMax)
    return Fail(error, "frame rectangle has negative extent");
  if (movie.tags.empty() || movie.tags.back().code != kTagEnd) return Fail(error, "movie does not end with End");

  enum Kind { kBitmap, kShape };
  // Bitmaps and shapes share one set of ids, so a shape may not reuse a bitmap's id.
  std::map<uint16_t, Kind> defined;
  std::map<uint16_t, uint16_t> displayList;  // depth -> character
  size_t frames = 0;
  // The decoders' own message, to which the tag's position is added in front.
  std::string why;

  for (size_t i = 0; i < movie.tags.size(); ++i) {
    const SwfTag& tag = movie.tags[i];
    const std::string at = "tag " + std::to_string(i) + " (code " + std::to_string(tag.code) + ", offset " +
                           std::to_string(tag.headerOffset) + "): ";
    switch (tag.code) {
      case kTagEnd:
        if (i + 1 != movie.tags.size()) return Fail(error, at + "End before the last tag");
        if (!tag.body.empty()) return Fail(error, at + "End tag has a body");
        break;
      case kTagShowFrame:
        if (!tag.body.empty()) return Fail(error, at + "ShowFrame has a body");
        ++frames;
        break;
      case kTagSetBackgroundColor: {
        uint32_t rgb = 0;
        if (!DecodeBackground(tag, rgb, why)) return Fail(error, at + why);
        break;
      }
      case kTagDefineBitsLossless:
      case kTagDefineBitsLossless2: {
        SwfBitmap bitmap;
        if (!DecodeBitsLossless(tag, bitmap, why)) return Fail(error, at + why);
        if (bitmap.width == 0 || bitmap.height == 0) return Fail(error, at + "empty bitmap");
        if (!bitmap.paddingZero) return Fail(error, at + "row padding is not zero");
        if (!defined.emplace(bitmap.id, kBitmap).second)
          return Fail(error, at + "character id " + std::to_string(bitmap.id) + " defined twice");
        break;
      }
      case kTagDefineShape:
      case kTagDefineShape2: {
        SwfShape shape;
        if (!DecodeDefineShape(tag, shape, why)) return Fail(error, at + why);
        // Selections count from 1 and 0 selects no fill, so there is one slot more than there are
        // styles; fills[f] belongs to selected[f + 1].
        std::vector<bool> selected(shape.fills.size() + 1, false);
        for (const SwfShapeRecord& rec : shape.records) {
          if (rec.kind != SwfShapeRecord::kStyleChange) continue;
          for (int fill : {rec.fill0, rec.fill1}) {
            // A negative value means the record did not set this fill.
            if (fill < 0) continue;
            if (static_cast<size_t>(fill) > shape.fills.size())
              return Fail(error, at + "record selects fill style " + std::to_string(fill) + " of " +
                                     std::to_string(shape.fills.size()));
            selected[static_cast<size_t>(fill)] = true;
          }
          if (rec.line > shape.lineStyleCount)
            return Fail(error, at + "record selects line style " + std::to_string(rec.line) + " of " +
                                   std::to_string(shape.lineStyleCount));
        }
        for (size_t f = 0; f < shape.fills.size(); ++f) {
          const SwfFillStyle& fill = shape.fills[f];
          if (!fill.IsBitmap()) continue;
          auto it = defined.find(fill.bitmapId);
          if (it != defined.end() && it->second == kBitmap) continue;
          // A fill may name kNoBitmap in place of a real bitmap as long as no record selects it.
          // With two fills and records that select just style 2, the first may hold it and the
          // second may not.
          if (fill.bitmapId == kNoBitmap && !selected[f + 1]) continue;
          return Fail(error, at + "fill style " + std::to_string(f + 1) + " uses bitmap " +
                                 std::to_string(fill.bitmapId) + ", not defined earlier");
        }
        // The shape's id is added after its fills were checked.
        if (!defined.emplace(shape.id, kShape).second)
          return Fail(error, at + "character id " + std::to_string(shape.id) + " defined twice");
        break;
      }
      case kTagPlaceObject:
      case kTagPlaceObject2: {
        SwfPlace place;
        if (!DecodePlace(tag, place, why)) return Fail(error, at + why);
        if (place.hasCharacter) {
          auto it = defined.find(place.characterId);
          // A bitmap cannot be placed directly; it is shown through a shape's fill.
          if (it == defined.end() || it->second != kShape)
            return Fail(error,
                        at + "places character " + std::to_string(place.characterId) + ", not a shape defined earlier");
        }
        // Without the move flag a tag needs a character and a free depth. With move but no
        // character it changes what is already there, so the depth must be filled.
        const bool occupied = displayList.count(place.depth) != 0;
        if (!place.move && occupied)
          return Fail(error, at + "depth " + std::to_string(place.depth) + " already occupied");
        if (place.move && !place.hasCharacter && !occupied)
          return Fail(error, at + "moves empty depth " + std::to_string(place.depth));
        if (!place.move && !place.hasCharacter) return Fail(error, at + "places no character");
        // A move without a character leaves the depth's entry as it is.
        if (place.hasCharacter) displayList[place.depth] = place.characterId;
        break;
      }
      case kTagDoAction:
        // The one action a movie may hold: Stop, on the frame that follows.
        if (tag.body != std::vector<uint8_t>{0x07, 0x00}) return Fail(error, at + "DoAction other than Stop");
        // The first test also keeps the look-ahead inside the vector.
        if (i + 1 >= movie.tags.size() || movie.tags[i + 1].code != kTagShowFrame)
          return Fail(error, at + "DoAction not right before a ShowFrame");
        break;
      case kTagRemoveObject:
      case kTagRemoveObject2: {
        SwfRemove remove;
        if (!DecodeRemove(tag, remove, why)) return Fail(error, at + why);
        auto it = displayList.find(remove.depth);
        if (it == displayList.end())
          return Fail(error, at + "removes from empty depth " + std::to_string(remove.depth));
        if (remove.hasCharacter && it->second != remove.characterId)
          return Fail(error, at + "removes character " + std::to_string(remove.characterId) + " from depth " +
                                 std::to_string(remove.depth) + ", which holds " + std::to_string(it->second));
        // Frees the depth, so a later tag may place a character there without the move flag.
        displayList.erase(it);
        break;
      }
      default:
        // Codes without a case above make the movie fail rather than being passed over.
        return Fail(error, at + "unexpected tag code");
    }
  }
  // The 16-bit field saturates: a longer movie states 65535.
  if (std::min<size_t>(frames, 65535) != movie.frameCount)
    return Fail(error, "header states " + std::to_string(movie.frameCount) + " frame(s), movie shows " +
                           std::to_string(frames));
  return true;
}

}  // namespace testsupport
