// What shapes a movie: the switches, from the command line (or the page, or
// a program) down to the frame rules, in one record.
#pragma once

#include <cstdint>

#include "base/Limits.h"

namespace movitra {

struct ConvertOptions {
  bool trim = false;        // /C: trim uniform margins from screen-sized images
  bool border = false;      // /B: a one-pixel transparent ring around every frame
  bool background = false;  // /G: the GIF's background colour as the movie's
  bool placeObject2 = false;  // /3 (else /2): PlaceObject2 tags for the placements
  bool timing = false;      // /T: the GIF's own timing instead of 10 frames a second
  bool loop = false;        // /L: play as many times as the GIF's loop count says, then stop

  // The most image pixels (each image clipped to the screen) a file may
  // cover, and the largest screen it may have: a service lowers it to bound
  // the work of one request.
  uint64_t pixelBudget = limits::kMaxFilePixels;

  // Bounds that tests lower to reach them with small inputs; nothing else
  // changes them.
  uint64_t maxFileLength = limits::kMaxFileLength;
  int compressionLevel = 9;  // zlib's; one it refuses makes every bitmap fail
};

}  // namespace movitra
