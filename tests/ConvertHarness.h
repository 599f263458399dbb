// Converts GIF bytes in memory and keeps what a test needs to look at: each
// decoded image as the reader hands it on, and the movie's body and facts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/GifImage.h"
#include "base/Limits.h"
#include "convert/Convert.h"

using movitra::ConvertRequest;
using movitra::Switches;
using movitra::GifImage;
using movitra::GifScreen;

struct DecodedImage {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int screenWidth = 0, screenHeight = 0;
  int colorBits = 0;
  std::vector<uint8_t> colorTable;  // 768 bytes
  std::vector<uint8_t> transparent;
  int delay = 0, disposal = 0;
  std::vector<uint8_t> screen;  // the whole screen buffer, rows padded
  size_t stride = 0;

  explicit DecodedImage(const GifImage& image);
  uint8_t At(int x, int y) const { return screen[static_cast<size_t>(y) * stride + static_cast<size_t>(x)]; }
  // Pixels of a rectangle of the screen, row by row, without padding.
  std::vector<uint8_t> Rect(int x, int y, int w, int h) const;
};

// Keeps every image the reader hands on.
class RecordingSink : public movitra::ImageSink {
 public:
  std::vector<DecodedImage> images;
  void TakeScreen(const GifScreen&) override {}
  bool TakeImage(const GifImage& image) override {
    images.emplace_back(image);
    return true;
  }
};

struct ConvertRun {
  std::vector<DecodedImage> images;  // as the reader alone hands them on
  std::vector<uint8_t> body;         // the movie behind its header, End tag included; empty without a movie
  movitra::MovieFacts facts;         // the movie's (all zero for a refused input)
  bool refused = false;              // the input is no GIF
  std::string problem;               // why it is refused, or the first problem of the file, worded
};

// With MOVITRA_SEED_DIR set, writes gif there (behind a switch byte of 0)
// as a seed for the fuzzer: the suite's synthetic GIFs reach odd corners.
void KeepAsFuzzSeed(const std::vector<uint8_t>& gif);

// The images of gif as the reader hands them on, and its problems.
std::vector<DecodedImage> ReadImages(const std::vector<uint8_t>& gif, std::string* problem = nullptr,
                                     uint64_t pixelBudget = movitra::limits::kMaxFilePixels);

// The conversion of gif into memory, configure changing the request first,
// and its images as the reader alone decodes them.
ConvertRun RunConverter(const std::vector<uint8_t>& gif,
                        const std::function<void(ConvertRequest&)>& configure = nullptr);

// The conversion of the file input into the file output, on the calling
// thread alone unless workers are given.
movitra::ConvertResult ConvertFileTo(const std::string& input, const std::string& output,
                                     const Switches& switches = {}, movitra::BitmapWorkers* workers = nullptr);

// Decodes gif with the reader and with the plain reference decoder and
// expects the same images, pixel for pixel over the whole screen; name
// labels the failures. Returns the number of images compared.
size_t ExpectDecodedAsTheReference(const std::vector<uint8_t>& gif, const std::string& name);
