/*
 * Drives the GIF reader and the frame sequencer over bytes in memory and copies out what tests
 * compare. ReadImages runs the reader alone. RunConverter puts a recording sink between reader and
 * sequencer, so one pass yields both the decoded images and the movie body.
 * ExpectDecodedAsTheReference checks the reader's images against a second decoder.
 */
#include "ConvertHarness.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "frames/BitmapWorkers.h"
#include "frames/FrameSequencer.h"
#include "gif/GifReader.h"
#include "gif/GifStream.h"
#include "support/Files.h"
#include "support/ReferenceDecoder.h"
#include "swf/Spool.h"

using namespace movitra;

// Copies the color table, the transparent list and the screen through the image's pointers, so the
// record does not depend on the reader's buffers afterwards. The screen copy includes the row
// padding, which is why stride is kept.
DecodedImage::DecodedImage(const GifImage& image)
    : left(image.left),
      top(image.top),
      width(image.width),
      height(image.height),
      interlaced(image.interlaced),
      screenWidth(image.screenWidth),
      screenHeight(image.screenHeight),
      colorBits(image.colorBits),
      colorTable(image.colorTable, image.colorTable + 768),
      transparent(image.transparent, image.transparent + image.transparentCount),
      delay(image.delay),
      disposal(image.disposal),
      screen(image.screen, image.screen + image.stride * static_cast<size_t>(image.screenHeight)),
      stride(image.stride) {}

// At applies the stride, so padding stays out of the result. Nothing checks bounds: the rectangle
// must lie within the screen.
std::vector<uint8_t> DecodedImage::Rect(int x, int y, int w, int h) const {
  std::vector<uint8_t> out;
  for (int row = y; row < y + h; ++row) {
    for (int column = x; column < x + w; ++column) out.push_back(At(column, row));
  }
  return out;
}

void KeepAsFuzzSeed(const std::vector<uint8_t>& gif) {
  const char* dir = std::getenv("MOVITRA_SEED_DIR");
  // An unset or empty variable turns this off, and GIFs over 65536 bytes are not kept.
  if (dir == nullptr || *dir == '\0' || gif.size() > (1 << 16)) return;
  // The extra byte at index 0 stays 0 as the switch byte; the GIF begins at index 1.
  std::vector<uint8_t> seed(gif.size() + 1, 0);
  std::copy(gif.begin(), gif.end(), seed.begin() + 1);
  char name[32];
  // The name comes from the content's CRC, so the same GIF used by several tests maps to one file
  // name.
  std::snprintf(name, sizeof name, "/synthetic-%08lx.gif", crc32(0, seed.data(), static_cast<uInt>(seed.size())));
  testsupport::WriteFile(dir + std::string(name), seed);
}

std::vector<DecodedImage> ReadImages(const std::vector<uint8_t>& gif, std::string* problem) {
  KeepAsFuzzSeed(gif);
  InputProblems problems;
  GifStream stream;
  stream.Open(gif.data(), gif.size());
  RecordingSink sink;
  GifReader(problems, limits::kMaxFilePixels).Read(stream, sink);
  // A refusal takes precedence over a warning.
  if (problem != nullptr) *problem = problems.Refused() ? DescribeProblem(problems.Refusal()) : problems.Warning();
  // A member is not moved implicitly on return, so without std::move every screen would be copied.
  return std::move(sink.images);
}

namespace {

// Records each image, then has the sequencer take it.
class RecordingSequencer : public ImageSink {
 public:
  RecordingSequencer(FrameSequencer& sequencer, std::vector<DecodedImage>& images)
      : sequencer_(sequencer), images_(images) {}
  void TakeScreen(const GifScreen& screen) override { sequencer_.TakeScreen(screen); }
  bool TakeImage(const GifImage& image) override {
    // Recording comes first, so an image is kept even if the sequencer answers false. That answer
    // goes back to the reader.
    images_.emplace_back(image);
    return sequencer_.TakeImage(image);
  }

 private:
  FrameSequencer& sequencer_;
  std::vector<DecodedImage>& images_;
};

}  // namespace

ConvertRun RunConverter(const std::vector<uint8_t>& gif, const std::function<void(ConvertOptions&)>& configure) {
  KeepAsFuzzSeed(gif);
  ConvertOptions options;
  if (configure) configure(options);
  ConvertRun run;
  BodySpool spool(options.maxFileLength);
  InlineWorkers workers;
  Deflater deflater;
  InputProblems problems;
  {
    // The enclosing block destroys the sequencer before the body is copied out of the spool.
    FrameSequencer sequencer(options, spool, workers, deflater, problems, nullptr);
    GifStream stream;
    stream.Open(gif.data(), gif.size());
    RecordingSequencer sink(sequencer, run.images);
    GifReader(problems, options.pixelBudget).Read(stream, sink);
    sequencer.Finish();
    const MovieSummary summary = sequencer.Summary();
    run.canvasWidth = summary.canvasWidth;
    run.canvasHeight = summary.canvasHeight;
    run.frameCount = summary.frameCount;
    run.imagesConverted = summary.images;
  }
  // This spool has no file maker, so Held() is the whole body without a Flush. After a spool
  // failure it holds only what was stored before.
  run.body = spool.Held();
  run.refused = problems.Refused();
  run.problem = run.refused ? DescribeProblem(problems.Refusal()) : problems.Warning();
  return run;
}

size_t ExpectDecodedAsTheReference(const std::vector<uint8_t>& gif, const std::string& name) {
  const std::vector<DecodedImage> images = ReadImages(gif);
  const testsupport::ReferenceGif reference = testsupport::ReferenceDecode(gif);
  EXPECT_EQ(images.size(), reference.images.size()) << name;
  // EXPECT_EQ does not stop the test, so after a count mismatch the loop must end with the shorter
  // list.
  const size_t count = std::min(images.size(), reference.images.size());
  for (size_t k = 0; k < count; ++k) {
    const DecodedImage& image = images[k];
    const testsupport::ReferenceImage& want = reference.images[k];
    EXPECT_EQ(image.Rect(0, 0, image.screenWidth, image.screenHeight), want.screen) << name << ", image " << k;
  }
  return count;
}
