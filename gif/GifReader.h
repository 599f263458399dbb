// Reads one GIF block by block and decodes every image into the screen,
// handing the screen and each image on as plain records. It knows nothing
// of what becomes of them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/GifImage.h"
#include "base/InputProblem.h"
#include "base/ThreadSpare.h"
#include "gif/LzwDecoder.h"

namespace movitra {

class GifStream;

// An image as the heads pass finds it: enough to decode its data apart
// from the reader.
struct ImageOutline {
  int delay = 0;
  uint64_t codeSizeAt = 0;  // the offset of its minimum code size byte
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
};

// The images Read will hand on, in order, with the screen they land on.
struct GifOutline {
  int screenWidth = 0, screenHeight = 0;
  std::vector<ImageOutline> images;
  std::vector<int> Delays() const;
};

// Images decoded ahead of the reader (on other threads), each into its
// rectangle clipped to the screen: rows of the clipped width, zero where
// the data placed nothing.
class DecodedAhead {
 public:
  virtual ~DecodedAhead() = default;
  // The index-th image handed on, and how its data ended; null when it was
  // not decoded ahead, and the reader decodes it itself. Valid until the
  // next call.
  virtual const uint8_t* Take(int index, LzwStep& step) = 0;
};

class GifReader {
 public:
  // Notes the file's problems in problems; the images' areas, clipped to the
  // screen, may add up to pixelBudget.
  GifReader(InputProblems& problems, uint64_t pixelBudget);
  ~GifReader();
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;

  // Reads the opened stream up to its trailer or end, or until the sink
  // takes no more; images that ahead holds are taken from it. Throws
  // std::bad_alloc when memory runs out.
  void Read(GifStream& stream, ImageSink& sink, DecodedAhead* ahead = nullptr);
  // The images Read would hand on: the same walk over the blocks, the
  // images' data passed over. Notes no problems.
  static GifOutline Outline(GifStream& stream, uint64_t pixelBudget);
  // Decodes an image of the outline into rect, its rectangle clipped to
  // the screen (zeroed), as Read would place it, from stream opened where
  // the outline says the image's data begins.
  static LzwStep DecodeApart(GifStream& stream, const GifOutline& outline, size_t index, uint8_t* rect);
  // Image descriptors read so far.
  int ImagesMet() const { return imagesMet_; }

 private:
  // The block loop of both passes: with a sink, images are decoded and
  // handed on; without one only their heads are read (their delays kept).
  void Walk(GifStream& stream, ImageSink* sink);
  void ReadHeader();
  void ReadExtension();
  void ReadApplicationExtension();
  void ReadImage();
  // The image's data into the screen through cursor, or from ahead_.
  LzwStep DecodeImage(int minCodeSize, RowCursor& cursor);
  void PassImage();
  // After an image: what the extensions before it said was for it alone,
  // and it counts as handed on.
  void AfterImage();
  // Descriptor and colour table (read, or passed over) of the next image,
  // with every limit applied; reading ends when the file ends before the
  // image or the image meets a limit.
  void ReadImageHead(bool readTable);
  // The first limit the image meets, if any.
  InputProblem CheckImage() const;
  void PrepareScreen();
  int ReadU16();
  // A problem of the file: reading goes on.
  void Note(ProblemKind kind, int image = 0, uint64_t first = 0, uint64_t second = 0);
  // Ends the reading, for good, with the problem that ends it (none for
  // the trailer, or a sink that takes no more).
  void End(const InputProblem& problem = {});
  void EndCutOffInImage();

  InputProblems& problems_;
  const uint64_t pixelBudget_;
  GifStream* stream_ = nullptr;  // while reading
  ImageSink* sink_ = nullptr;    // while reading images, none while only their heads
  DecodedAhead* ahead_ = nullptr;       // while reading images, when some are decoded ahead
  GifOutline* outline_ = nullptr;       // while only their heads
  bool ended_ = false;
  bool loopCountFound_ = false;

  GifScreen screen_;
  uint8_t globalTable_[768] = {};
  int globalBits_ = 0;
  uint8_t localTable_[768] = {};
  GifImage image_;  // the next image: what the extensions before it said, then its descriptor

  std::unique_ptr<uint8_t[]> pixels_;  // the screen buffer, screen_.height rows of RowStride(screen_.width)
  ThreadSpare<LzwDecoder>::Lease lzw_;
  // The part of the screen buffer the last image may have written, zeroed
  // again before the next one so that every image starts on a clear screen.
  int dirtyLeft_ = 0, dirtyTop_ = 0, dirtyRight_ = 0, dirtyBottom_ = 0;
  uint64_t pixelsSoFar_ = 0;  // clipped image areas so far, against pixelBudget_
  int imagesMet_ = 0;         // image descriptors read so far
  int imagesHanded_ = 0;      // images the sink took
};

}  // namespace movitra
