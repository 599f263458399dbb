// What the user's switches ask of a movie, from the command line (or the
// page, or a program) down to the frame rules, in one record.
#pragma once

namespace movitra {

struct Switches {
  bool trim = false;          // /C: trim uniform margins from screen-sized images
  bool border = false;        // /B: a one-pixel transparent ring around every frame
  bool background = false;    // /G: the GIF's background colour as the movie's
  bool placeObject2 = false;  // /3 (else /2): PlaceObject2 tags for the placements
  bool timing = false;        // /T: the GIF's own timing instead of 10 frames a second
  bool loop = false;          // /L: play as many times as the GIF's loop count says, then stop
};

}  // namespace movitra
