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

class GifReader {
 public:
  // Notes the file's problems in problems; the images' areas, clipped to the
  // screen, may add up to pixelBudget.
  GifReader(InputProblems& problems, uint64_t pixelBudget);
  ~GifReader();
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;

  // Reads the opened stream up to its trailer or end, or until the sink
  // takes no more. Throws std::bad_alloc when memory runs out.
  void Read(GifStream& stream, ImageSink& sink);
  // The delays of the images Read would hand on, in order: the same walk
  // over the blocks, the images' data passed over. Notes no problems.
  static std::vector<int> ScanDelays(GifStream& stream, uint64_t pixelBudget);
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
  std::vector<int>* delays_ = nullptr;  // while only their heads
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
