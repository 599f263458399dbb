/*
 * Runs the reader or the whole converter over GIF bytes and copies the outcome into plain values
 * that outlive the decoder. ReadImages drives GifReader with a recording sink; RunConverter calls
 * it and then Convert on the same bytes, while ExpectDecodedAsTheReference compares its images
 * with those of a second decoder. Each ReadImages call also offers the GIF to KeepAsFuzzSeed.
 */
#include "ConvertHarness.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "gif/GifReader.h"
#include "gif/GifStream.h"
#include "support/Files.h"
#include "support/ReferenceDecoder.h"
#include "support/SwfReader.h"

using namespace movitra;

// Copies the bytes the image's pointers refer to, so the record does not depend on the reader's
// buffers. The screen is taken with its padding: stride 16 and height 4 give 64 bytes even if the
// width is 10.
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

std::vector<uint8_t> DecodedImage::Rect(int x, int y, int w, int h) const {
  std::vector<uint8_t> out;
  for (int row = y; row < y + h; ++row) {
    for (int column = x; column < x + w; ++column) out.push_back(At(column, row));
  }
  return out;
}

void KeepAsFuzzSeed(const std::vector<uint8_t>& gif) {
  const char* dir = std::getenv("MOVITRA_SEED_DIR");
  // A GIF of exactly 65536 bytes is still kept.
  if (dir == nullptr || *dir == '\0' || gif.size() > (1 << 16)) return;
  std::vector<uint8_t> seed(gif.size() + 1, 0);
  std::copy(gif.begin(), gif.end(), seed.begin() + 1);
  char name[32];
  // The name holds a checksum of the contents, so the same GIF maps to the same file in every run.
  // It takes 23 characters and the terminating zero.
  std::snprintf(name, sizeof name, "/synthetic-%08lx.gif", crc32(0, seed.data(), static_cast<uInt>(seed.size())));
  testsupport::WriteFile(dir + std::string(name), seed);
}

std::vector<DecodedImage> ReadImages(const std::vector<uint8_t>& gif, std::string* problem, uint64_t pixelBudget) {
  KeepAsFuzzSeed(gif);
  InputProblems problems;
  GifStream stream;
  stream.Open(gif.data(), gif.size());
  RecordingSink sink;
  GifReader(problems, pixelBudget).Read(stream, sink);
  if (problem != nullptr) *problem = problems.Refused() ? DescribeProblem(problems.Refusal()) : problems.Warning();
  // A member of a local is not moved implicitly; without std::move the images would be copied.
  return std::move(sink.images);
}

ConvertRun RunConverter(const std::vector<uint8_t>& gif, const std::function<void(ConvertRequest&)>& configure) {
  std::vector<uint8_t> movie;
  ConvertRequest request{GifSource::Bytes(gif.data(), gif.size()), MovieSink::Memory(movie)};
  if (configure) configure(request);
  ConvertRun run;
  // Read after configure has run, so that both decodes work with the same pixel budget.
  run.images = ReadImages(gif, nullptr, request.pixelBudget);
  const ConvertResult result = Convert(request);
  if (result.facts) run.facts = *result.facts;
  run.refused = result.Refused();
  run.problem = run.refused ? DescribeProblem(result.refusal) : result.warning;
  testsupport::SwfMovie swf;
  std::string error;
  if (result.Written()) {
    EXPECT_TRUE(testsupport::ParseSwf(movie, swf, error)) << error;
    run.body.assign(movie.begin() + swf.headerLength, movie.end());
  }
  return run;
}

ConvertResult ConvertFileTo(const std::string& input, const std::string& output, const Switches& switches,
                            BitmapWorkers* workers) {
  ConvertRequest request{GifSource::File(input), MovieSink::File(output), switches};
  request.workers = workers;
  return Convert(request);
}

size_t ExpectDecodedAsTheReference(const std::vector<uint8_t>& gif, const std::string& name) {
  const std::vector<DecodedImage> images = ReadImages(gif);
  const testsupport::ReferenceGif reference = testsupport::ReferenceDecode(gif);
  // EXPECT rather than ASSERT, since the function returns a value. The minimum below keeps the
  // loop inside both lists: 3 images against 2 compare 2.
  EXPECT_EQ(images.size(), reference.images.size()) << name;
  const size_t count = std::min(images.size(), reference.images.size());
  for (size_t k = 0; k < count; ++k) {
    const DecodedImage& image = images[k];
    const testsupport::ReferenceImage& want = reference.images[k];
    EXPECT_EQ(image.Rect(0, 0, image.screenWidth, image.screenHeight), want.screen) << name << ", image " << k;
  }
  return count;
}
