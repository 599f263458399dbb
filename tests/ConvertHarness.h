// Runs the converter on GIF bytes in memory and keeps what a test needs to
// look at: each decoded image as the reader saw it, and the spooled body.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gif/GifConverter.h"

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

  uint8_t At(int x, int y) const { return screen[static_cast<size_t>(y) * stride + static_cast<size_t>(x)]; }
  // Pixels of a rectangle of the screen, row by row, without padding.
  std::vector<uint8_t> Rect(int x, int y, int w, int h) const;
};

struct ConvertRun {
  std::vector<DecodedImage> images;
  std::vector<uint8_t> body;  // what the converter spooled
  int canvasWidth = 0, canvasHeight = 0, frameCount = 0, nextCharacterId = 0;
  bool borderCorrection = false;  // as the file left it
  std::string problem;            // the first problem the converter noted
};

// With MOVITRA_SEED_DIR set, writes gif there (behind a switch byte of 0)
// as a seed for the fuzzer: the suite's synthetic GIFs reach odd corners.
void KeepAsFuzzSeed(const std::vector<uint8_t>& gif);

// configure sets options on the converter before Convert.
ConvertRun RunConverter(const std::vector<uint8_t>& gif,
                        const std::function<void(CGifConverter&)>& configure = nullptr);

// Decodes gif with the converter and with the plain reference decoder and
// expects the same images, pixel for pixel over the whole screen; name
// labels the failures. Returns the number of images compared.
size_t ExpectDecodedAsTheReference(const std::vector<uint8_t>& gif, const std::string& name);
