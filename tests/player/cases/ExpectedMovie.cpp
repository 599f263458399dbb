/*
 * Works out from a GIF, decoded by giflib, what the converted movie must show, and writes that
 * result as a binary model. ExpectFromGif first turns the images into plans, stopping early at a
 * limit, and then lays the plans out on the time line. The number of plans matters later: it tells
 * LoopCount where reading stopped, and so which loop extensions count. Frame counts from
 * FramesPerImage give each plan its start, and Cycles decides whether the body is repeated and
 * then stops or is laid out once and loops.
 */
#include "ExpectedMovie.h"

#include <gif_lib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>

namespace playercases {

namespace {

// The limit itself is still allowed, as the test is for more: a screen of 16384 x 16384 is exactly
// 2^28 pixels and passes.
constexpr uint64_t kMaxScreenPixels = uint64_t{1} << 28;
constexpr uint64_t kPixelBudget = uint64_t{1} << 34;
constexpr int kMaxImages = 32767;
constexpr int kMaxBitmapSide = 65535;
// A stopping movie whose repeated body would be longer than this loops for ever instead; see
// Cycles.
constexpr uint64_t kMaxFrameCount = 65535;

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// GifErrorString returns null for a code it does not know, and a std::string must not be built
// from null.
std::string GiflibError(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "error " + std::to_string(code);
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// What one image contributes before the frames are laid out.
struct ImagePlan {
  // Can be true while the layer is empty: a ring around nothing still counts towards the stage
  // size.
  bool drawn = false;
  Layer layer;
  // Both are exclusive: an image at x = 3, 5 wide and without a ring, has right = 8.
  int right = 0, bottom = 0;  // stage edges it reaches, ring included
  int delay = 0, disposal = 0;
};

// The bounding box of the non-blank columns and rows of a screen-sized
// buffer; false when one direction has none.
bool TrimBox(const std::vector<uint8_t>& screen, int width, int height, int trimIndex, Rect& box) {
  auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * width + x]; };
  auto columnBlank = [&](int x) {
    // With a negative trimIndex each column is compared with its own first pixel, so neighbouring
    // blank columns may differ in colour. Otherwise only columns of that one index are blank.
    const int ref = trimIndex >= 0 ? trimIndex : at(x, 0);
    for (int y = 0; y < height; ++y)
      if (at(x, y) != ref) return false;
    return true;
  };
  auto rowBlank = [&](int y) {
    const int ref = trimIndex >= 0 ? trimIndex : at(0, y);
    for (int x = 0; x < width; ++x)
      if (at(x, y) != ref) return false;
    return true;
  };
  int left = 0, top = 0;
  while (left < width && columnBlank(left)) ++left;
  while (top < height && rowBlank(top)) ++top;
  // Vertical stripes make every column uniform although no row is; the caller then keeps the whole
  // image.
  if (left == width || top == height) return false;
  // The two loops below need no bounds test: column left and row top are known not to be blank, so
  // they stop there at the latest.
  int right = width - 1, bottom = height - 1;
  while (columnBlank(right)) --right;
  while (rowBlank(bottom)) --bottom;
  box = {left, top, right - left + 1, bottom - top + 1};
  return true;
}

// Frames per image: the delay in tenths of a second, or with true timing
// a rate fine enough for every delay and rounded running totals.
std::vector<uint32_t> FramesPerImage(const std::vector<ImagePlan>& plans, bool trueTiming, uint16_t& rate) {
  std::vector<uint32_t> frames;
  if (!trueTiming) {
    // The rate is in 1/256 of a frame per second, so this is 10 frames a second. A delay of 35
    // hundredths gives 3 frames, and one of 5 is raised from 0 to 1.
    rate = 10 << 8;
    for (const ImagePlan& p : plans) frames.push_back(static_cast<uint32_t>(std::max(1, p.delay / 10)));
    return frames;
  }
  auto effective = [](int delay) { return delay <= 1 ? 10 : delay; };
  // gcd(0, n) is n, so zero is the neutral start. It stays zero only when there are no plans, and
  // the next step keeps the division below from dividing by it.
  int g = 0;
  for (const ImagePlan& p : plans) g = std::gcd(g, effective(p.delay));
  if (g == 0) g = 10;
  // Halves round up throughout: round(a / b) = (2a + b) / 2b.
  const int64_t r = std::clamp<int64_t>((2 * 25600 + g) / (2 * int64_t{g}), 256, 12800);
  // r is 25600 / g, rounded and held between 1 and 50 frames a second. Delays with a common
  // divisor of 5 give 5120, or 20 frames a second; a divisor of 1 would give 25600 and is cut to
  // 12800.
  rate = static_cast<uint16_t>(r);
  // Rounding the running total keeps errors from adding up. At 50 frames a second, delays of 5 and
  // 3 end at frames 2.5 and 4, so they get 3 and 1 frames; rounded singly they would get 3 and 2.
  int64_t total = 0, shown = 0;
  for (const ImagePlan& p : plans) {
    total += effective(p.delay);
    const int64_t f = (2 * total * r + 25600) / 51200;
    // Every image gets a frame even if the total has not moved on. Since shown includes such
    // forced frames, later images give them back where they can.
    const int64_t n = std::max<int64_t>(1, f - shown);
    frames.push_back(static_cast<uint32_t>(n));
    shown += n;
  }
  return frames;
}

// The loop count of the first looping application extension among
// `count` blocks, or -1. giflib keeps the identification as the
// application block and each data sub-block as a continuation after it.
int LoopCountIn(const ExtensionBlock* blocks, int count) {
  for (int e = 0; e + 1 < count; ++e) {
    const ExtensionBlock& id = blocks[e];
    const ExtensionBlock& data = blocks[e + 1];
    // The length is tested before the memcmp calls below, which read 11 bytes.
    if (id.Function != APPLICATION_EXT_FUNC_CODE || id.ByteCount != 11 || data.Function != CONTINUE_EXT_FUNC_CODE)
      continue;
    if (std::memcmp(id.Bytes, "NETSCAPE2.0", 11) != 0 && std::memcmp(id.Bytes, "ANIMEXTS1.0", 11) != 0) continue;
    // The count is stored low byte first. A sub-block that is too short or does not begin with 1
    // does not end the search.
    if (data.ByteCount >= 3 && data.Bytes[0] == 1) return data.Bytes[1] | (data.Bytes[2] << 8);
  }
  return -1;
}

// The loop count met before reading stops at image `stop` (the extensions
// in front of that image are still read; every image before it has a
// plan), or at the trailer when `stop` is the image count; -1 when there
// is none.
int LoopCount(const GifFileType& gif, int stop) {
  // The stop can equal the image count, hence the second bound.
  for (int k = 0; k <= stop && k < gif.ImageCount; ++k) {
    const int n = LoopCountIn(gif.SavedImages[k].ExtensionBlocks, gif.SavedImages[k].ExtensionBlockCount);
    if (n >= 0) return n;
  }
  // The file's own extension blocks are those after the last image, reached only if no limit ended
  // the reading before.
  return stop == gif.ImageCount ? LoopCountIn(gif.ExtensionBlocks, gif.ExtensionBlockCount) : -1;
}

// How often a movie of `bodyFrames` frames plays before it stops; 0 when
// it loops for ever instead.
uint64_t Cycles(bool keepLoops, int loopCount, uint64_t bodyFrames) {
  // A loop count of 0 in the file means for ever, while -1, no extension at all, means one play. A
  // count of n means n repeats after the first play, so n + 1 cycles.
  if (!keepLoops || loopCount == 0 || bodyFrames == 0) return 0;
  const uint64_t cycles = loopCount < 0 ? 1 : uint64_t(loopCount) + 1;
  // With 100 body frames and a loop count of 655, 656 cycles would need 65600 frames, so the movie
  // loops instead.
  return cycles * bodyFrames > kMaxFrameCount ? 0 : cycles;
}

}  // namespace

// Letters are accepted in either case. Of /2 and /3 the later one wins, and anything unknown
// throws.
Switches ParseSwitches(const std::vector<std::string>& words) {
  Switches s;
  for (const std::string& w : words) {
    if (w.size() != 2 || w[0] != '/') throw std::invalid_argument("not a switch: " + w);
    switch (std::toupper(static_cast<unsigned char>(w[1]))) {
      case 'B': s.border = true; break;
      case 'C': s.trim = true; break;
      case 'G': s.background = true; break;
      case '2': s.placeObject2 = false; break;
      case '3': s.placeObject2 = true; break;
      case 'T': s.trueTiming = true; break;
      case 'L': s.keepLoops = true; break;
      default: throw std::invalid_argument("not a switch: " + w);
    }
  }
  return s;
}

// The order is fixed whatever order the switches were given in, and placeObject2 being off adds no
// word.
std::vector<std::string> SwitchWords(const Switches& s) {
  std::vector<std::string> words;
  if (s.border) words.push_back("/B");
  if (s.trim) words.push_back("/C");
  if (s.background) words.push_back("/G");
  if (s.placeObject2) words.push_back("/3");
  if (s.trueTiming) words.push_back("/T");
  if (s.keepLoops) words.push_back("/L");
  return words;
}

// Returns false only if giflib fails or a graphic control block has a wrong length. Reaching a
// limit is not an error: the images before it make up the movie, and movie.note says why it ended.
bool ExpectFromGif(const std::string& path, const Switches& sw, uint32_t frameLimit, ExpectedMovie& movie,
                   std::string& error) {
  movie = ExpectedMovie();
  int openError = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(path.c_str(), &openError));
  if (!gif) {
    error = std::string("giflib cannot open it: ") + GiflibError(openError);
    return false;
  }
  // This decodes all images into memory and puts interlaced rows into their display order, so the
  // code below can read RasterBits from top to bottom.
  if (DGifSlurp(gif.get()) != GIF_OK) {
    error = std::string("giflib: ") + GiflibError(gif->Error);
    return false;
  }

  const int screenWidth = gif->SWidth, screenHeight = gif->SHeight;
  const ColorMapObject* global = gif->SColorMap;
  if (sw.background && global != nullptr) {
    const int i = gif->SBackGroundColor;
    // An index past the global table leaves black; without a global table the default background
    // stays.
    movie.background = 0;
    if (i < global->ColorCount) {
      const GifColorType& c = global->Colors[i];
      movie.background = (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
    }
  }

  std::vector<ImagePlan> plans;
  // A copy, because one image can switch the border off for all that follow.
  bool border = sw.border;
  uint64_t budget = 0;
  for (int k = 0; k < gif->ImageCount; ++k) {
    const SavedImage& image = gif->SavedImages[k];
    const GifImageDesc& d = image.ImageDesc;
    if (k >= kMaxImages) {
      movie.note = "image limit";
      break;
    }
    if (static_cast<uint64_t>(screenWidth) * static_cast<uint64_t>(screenHeight) > kMaxScreenPixels) {
      movie.note = "screen too large";
      break;
    }
    // Only the left edge and the height are tested; other overhang is clipped. On a screen 24
    // wide, Left = 24 passes with nothing visible and Left = 25 ends the reading.
    if (d.Left > screenWidth || d.Height > screenHeight) {
      movie.note = "image " + std::to_string(k) + " fails the geometry guard";
      break;
    }
    // The width or height would go negative for an image beyond the edge, so it is held at 0: top
    // 22 and height 4 on a screen 20 high give 20 - 22 = -2.
    Rect clip{d.Left, d.Top, std::max(0, std::min(d.Left + d.Width, screenWidth) - d.Left),
              std::max(0, std::min(d.Top + d.Height, screenHeight) - d.Top)};
    const uint64_t area = static_cast<uint64_t>(clip.width) * static_cast<uint64_t>(clip.height);
    if (budget + area > kPixelBudget) {
      movie.note = "pixel budget";
      break;
    }
    budget += area;

    ImagePlan plan;
    // Several control blocks may precede an image: their transparent indices add up here, while
    // delay and disposal are overwritten by the last block.
    std::vector<int> transparent;
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function != GRAPHICS_EXT_FUNC_CODE) continue;
      if (block.ByteCount != 4) {
        error = "image " + std::to_string(k) + " has a graphic control block of " + std::to_string(block.ByteCount) +
                " bytes";
        return false;
      }
      // A first byte of 0x09 gives disposal 2 and, from its lowest bit, a transparent index.
      plan.disposal = (block.Bytes[0] >> 2) & 7;
      plan.delay = block.Bytes[1] | (block.Bytes[2] << 8);
      if (block.Bytes[0] & 1) transparent.push_back(block.Bytes[3]);
    }

    const ColorMapObject* table = d.ColorMap != nullptr ? d.ColorMap : global;
    const int tableSize = table != nullptr ? table->ColorCount : 1;
    // Rows are d.Width apart even when the image is clipped.
    auto source = [&](int sx, int sy) {  // image coordinates
      return image.RasterBits[static_cast<size_t>(sy) * d.Width + sx];
    };
    int highest = -1;
    for (int y = 0; y < clip.height; ++y)
      for (int x = 0; x < clip.width; ++x) highest = std::max<int>(highest, source(x, y));
    // The number of indices in play, counting visible pixels only. With a table of 4 and a highest
    // index of 5 it is 6, so a transparent index of 4 takes effect and one of 9 is ignored.
    const int w = std::max(tableSize, highest + 1);
    std::vector<bool> isTransparent(256, false);
    bool anyTransparent = false;
    for (int t : transparent)
      if (t < w) isTransparent[t] = anyTransparent = true;

    bool ring = false;
    // The ring needs an index that draws nothing: a transparent one or a free one past w. When all
    // 256 are taken and none is transparent, the border ends for this and all later images.
    if (border) {
      if (anyTransparent || w < 256)
        ring = true;
      else
        border = false;
    }

    // The layer's indices: the clipped image, or for a trimmed one its box
    // in a screen-sized buffer that is index 0 wherever the image is not.
    Rect rect = clip;
    std::vector<uint8_t> indices(static_cast<size_t>(clip.width) * clip.height);
    for (int y = 0; y < clip.height; ++y)
      for (int x = 0; x < clip.width; ++x) indices[static_cast<size_t>(y) * clip.width + x] = source(x, y);
    if (sw.trim && d.Width == screenWidth && d.Height == screenHeight && screenWidth > 0 && screenHeight > 0) {
      std::vector<uint8_t> screen(static_cast<size_t>(screenWidth) * screenHeight, 0);
      for (int y = 0; y < clip.height; ++y)
        for (int x = 0; x < clip.width; ++x)
          screen[static_cast<size_t>(clip.y + y) * screenWidth + clip.x + x] = source(x, y);
      const int trimIndex = sw.background ? gif->SBackGroundColor : -1;
      Rect box;
      // If no box is found, rect and indices keep the untrimmed image.
      if (TrimBox(screen, screenWidth, screenHeight, trimIndex, box)) {
        rect = box;
        indices.assign(static_cast<size_t>(box.width) * box.height, 0);
        for (int y = 0; y < box.height; ++y)
          for (int x = 0; x < box.width; ++x)
            indices[static_cast<size_t>(y) * box.width + x] =
                screen[static_cast<size_t>(box.y + y) * screenWidth + box.x + x];
      }
    }
    // Unlike a full table, an oversized bitmap loses only its own ring; border stays on for the
    // next image.
    if (rect.width + 2 > kMaxBitmapSide || rect.height + 2 > kMaxBitmapSide) ring = false;

    // The ring is transparent: it draws nothing and only reaches one pixel
    // further right and down. It surrounds even an empty rectangle.
    const int inset = ring ? 1 : 0;
    plan.drawn = rect.width + 2 * inset > 0 && rect.height + 2 * inset > 0;
    plan.right = rect.x + rect.width + inset;
    plan.bottom = rect.y + rect.height + inset;
    if (rect.width > 0 && rect.height > 0) {
      Layer& layer = plan.layer;
      layer.x = rect.x;
      layer.y = rect.y;
      layer.width = rect.width;
      layer.height = rect.height;
      layer.rgba.resize(indices.size() * 4);
      for (size_t i = 0; i < indices.size(); ++i) {
        const int index = indices[i];
        uint8_t* px = &layer.rgba[4 * i];
        // Transparency is tested first, so it also holds for an index past the table. Other
        // indices without a table entry become opaque black.
        if (isTransparent[index]) {
          px[0] = px[1] = px[2] = px[3] = 0;
        } else if (index < tableSize && table != nullptr) {
          px[0] = table->Colors[index].Red;
          px[1] = table->Colors[index].Green;
          px[2] = table->Colors[index].Blue;
          px[3] = 255;
        } else {
          px[0] = px[1] = px[2] = 0;
          px[3] = 255;
        }
      }
    }
    plans.push_back(std::move(plan));
  }

  const std::vector<uint32_t> frames = FramesPerImage(plans, sw.trueTiming, movie.frameRate);
  std::vector<uint64_t> starts;
  uint64_t body = 0;
  for (size_t k = 0; k < plans.size(); ++k) {
    const ImagePlan& p = plans[k];
    // An image that draws nothing still takes up frames but must not widen the stage.
    if (p.drawn) {
      movie.stageWidth = std::max(movie.stageWidth, p.right);
      movie.stageHeight = std::max(movie.stageHeight, p.bottom);
    }
    starts.push_back(body);
    body += frames[k];
  }

  // A movie that stops plays the body once per cycle, each cycle from an
  // empty stage, and then keeps what its last frame shows: the last
  // image's disposal never comes. One that loops plays the body once and
  // starts over.
  const uint64_t cycles = Cycles(sw.keepLoops, LoopCount(*gif, static_cast<int>(plans.size())), body);
  movie.stops = cycles > 0;
  movie.frameCount = std::max<uint64_t>(cycles, 1) * body;
  // With no plans, body is 0 but so is frameCount, so the loop is not entered and cannot spin on a
  // zero step.
  for (uint64_t offset = 0; offset < movie.frameCount && offset < frameLimit; offset += body) {
    for (size_t k = 0; k < plans.size(); ++k) {
      const uint64_t start = offset + starts[k];
      if (plans[k].layer.width == 0 || start >= frameLimit) continue;
      Layer layer = plans[k].layer;
      const bool disposed = plans[k].disposal == 2 || plans[k].disposal == 3;
      // In a movie of two cycles of 12 frames, an image kept from frame 3 ends at 12, and its copy
      // from frame 15 would end at 24. As 24 is the movie's end, that copy stays for ever, and so
      // does a disposed last image.
      const uint64_t end = disposed ? start + frames[k] : movie.stops ? offset + body : kForever;
      layer.firstFrame = static_cast<uint32_t>(start);
      layer.endFrame = movie.stops && end == movie.frameCount ? kForever : static_cast<uint32_t>(end);
      movie.layers.push_back(std::move(layer));
    }
  }
  return true;
}

bool WriteModel(const std::string& path, const ExpectedMovie& movie) {
  std::vector<uint8_t> out;
  // Shifting writes the low byte first on any host.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  out.insert(out.end(), {'M', 'V', 'X', 'M'});
  u32(2);
  u32(static_cast<uint32_t>(movie.stageWidth));
  u32(static_cast<uint32_t>(movie.stageHeight));
  u32(movie.background);
  u32(movie.frameRate);
  u32(static_cast<uint32_t>(std::min<uint64_t>(movie.frameCount, 0xFFFFFFFFu)));
  u32(movie.stops ? 1 : 0);
  u32(static_cast<uint32_t>(movie.layers.size()));
  for (const Layer& l : movie.layers) {
    u32(static_cast<uint32_t>(l.x));
    u32(static_cast<uint32_t>(l.y));
    u32(static_cast<uint32_t>(l.width));
    u32(static_cast<uint32_t>(l.height));
    u32(l.firstFrame);
    u32(l.endFrame);
    // No length is written: a reader gets it from the size above, as width x height x 4 bytes.
    out.insert(out.end(), l.rgba.begin(), l.rgba.end());
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose comes first so that the file is closed even after a short write; it also reports errors
  // of data still buffered.
  return std::fclose(f) == 0 && ok;
}

}  // namespace playercases
