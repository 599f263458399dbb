// What a movie made from a GIF file must show, worked out from giflib's
// reading of the file and the movie's own rules, never from the converter.
// The player harness composes each movie frame from these layers and
// compares it with what the player drew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace playercases {

struct Switches {
  bool border = false;      // /B
  bool trim = false;        // /C
  bool background = false;  // /G
  bool placeObject2 = false;  // /3
  bool trueTiming = false;  // /T
  bool keepLoops = false;   // /L
};

// Parses "/B /G" and the like (any case, any order; /2 and /3 last one
// wins). Throws std::invalid_argument on anything else.
Switches ParseSwitches(const std::vector<std::string>& words);
std::vector<std::string> SwitchWords(const Switches& s);

struct Layer {
  int x = 0, y = 0;            // stage position of the top-left pixel
  int width = 0, height = 0;   // both > 0
  uint32_t firstFrame = 0;     // first movie frame (from 0) that shows it
  uint32_t endFrame = 0;       // first frame that no longer does; kForever if none
  std::vector<uint8_t> rgba;   // width * height pixels, alpha 0 or 255
};

constexpr uint32_t kForever = 0xFFFFFFFFu;

struct ExpectedMovie {
  int stageWidth = 18, stageHeight = 18;
  uint32_t background = 0xFFFFFF;  // 0xRRGGBB
  uint16_t frameRate = 10 << 8;    // 8.8 fixed point
  uint64_t frameCount = 0;         // movie frames, before the header's 16-bit cap
  bool stops = false;              // stays on its last frame instead of starting over
  std::vector<Layer> layers;       // bottom to top
  std::string note;                // why the file ended early, if it did
};

// Decodes `path` with giflib. False, with the reason, when giflib reports
// any error or the file holds a block the rules below do not describe
// (a graphic control block of other than 4 bytes).
// Layers whose first frame is at or past `frameLimit` are left out, so a
// long movie's expectation stays small; the stage and frame count still
// cover the whole file. A movie that stops keeps the layers of its last
// frame for ever: past the end the stage goes on showing that frame.
bool ExpectFromGif(const std::string& path, const Switches& switches, uint32_t frameLimit, ExpectedMovie& movie,
                   std::string& error);

// Little-endian: "MVXM", version 2, stage width and height, background,
// frame rate, frame count, 1 if the movie stops (else 0), layer count,
// then per layer x, y, width, height, first and end frame and its RGBA
// bytes.
bool WriteModel(const std::string& path, const ExpectedMovie& movie);

}  // namespace playercases
