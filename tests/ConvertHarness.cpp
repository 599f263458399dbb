#include "ConvertHarness.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "SpoolCapture.h"
#include "support/Files.h"
#include "support/ReferenceDecoder.h"

std::vector<uint8_t> DecodedImage::Rect(int x, int y, int w, int h) const {
  std::vector<uint8_t> out;
  for (int row = y; row < y + h; ++row) {
    for (int column = x; column < x + w; ++column) out.push_back(At(column, row));
  }
  return out;
}

void KeepAsFuzzSeed(const std::vector<uint8_t>& gif) {
  const char* dir = std::getenv("MOVITRA_SEED_DIR");
  if (dir == nullptr || *dir == '\0' || gif.size() > (1 << 16)) return;
  std::vector<uint8_t> seed(gif.size() + 1, 0);
  std::copy(gif.begin(), gif.end(), seed.begin() + 1);
  char name[32];
  std::snprintf(name, sizeof name, "/synthetic-%08lx.gif", crc32(0, seed.data(), static_cast<uInt>(seed.size())));
  testsupport::WriteFile(dir + std::string(name), seed);
}

ConvertRun RunConverter(const std::vector<uint8_t>& gif, const std::function<void(CGifConverter&)>& configure) {
  KeepAsFuzzSeed(gif);
  testsupport::TempDir dir;
  const std::string path = dir.File("input.gif");
  testsupport::WriteFile(path, gif);

  ConvertRun run;
  SpoolCapture capture;
  InlineWorkers workers;
  Deflater deflater;
  auto converter = std::make_unique<CGifConverter>(capture.spool, workers, deflater);
  if (configure) configure(*converter);
  converter->imageObserver = [&run](const CGifConverter& c) {
    DecodedImage image;
    image.left = c.imageLeft;
    image.top = c.imageTop;
    image.width = c.imageWidth;
    image.height = c.imageHeight;
    image.interlaced = c.interlaced;
    image.screenWidth = c.screenWidth;
    image.screenHeight = c.screenHeight;
    image.colorBits = c.colorBits;
    image.colorTable.assign(c.colorTable, c.colorTable + 768);
    image.transparent.assign(c.transparentIndices, c.transparentIndices + c.transparentCount);
    image.delay = c.delay;
    image.disposal = c.disposal;
    image.stride = c.ScreenStride();
    image.screen.assign(c.pixels, c.pixels + image.stride * static_cast<size_t>(c.screenHeight));
    run.images.push_back(std::move(image));
  };
  converter->Convert(path);
  run.body = capture.Bytes();
  run.canvasWidth = converter->canvasWidth;
  run.canvasHeight = converter->canvasHeight;
  run.frameCount = converter->frameCount;
  run.nextCharacterId = converter->nextCharacterId;
  run.borderCorrection = converter->borderCorrection;
  run.problem = converter->problem;
  return run;
}

size_t ExpectDecodedAsTheReference(const std::vector<uint8_t>& gif, const std::string& name) {
  const ConvertRun run = RunConverter(gif);
  const testsupport::ReferenceGif reference = testsupport::ReferenceDecode(gif);
  EXPECT_EQ(run.images.size(), reference.images.size()) << name;
  const size_t count = std::min(run.images.size(), reference.images.size());
  for (size_t k = 0; k < count; ++k) {
    const DecodedImage& image = run.images[k];
    const testsupport::ReferenceImage& want = reference.images[k];
    EXPECT_EQ(image.Rect(0, 0, image.screenWidth, image.screenHeight), want.screen) << name << ", image " << k;
  }
  return count;
}
