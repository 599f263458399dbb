// What the user's switches ask of a movie, from the command line (or the
// page, or a program) down to the frame rules, in one record; and the one
// table of the conversion switches that the command line, the library and
// through it every binding read their names and flags from.
#pragma once

#include <cstddef>
#include <string>

namespace movitra {

struct Switches {
  bool trim = false;          // /C: trim uniform margins from screen-sized images
  bool border = false;        // /B: a one-pixel transparent ring around every frame
  bool background = false;    // /G: the GIF's background colour as the movie's
  bool placeObject2 = false;  // /3 (else /2): PlaceObject2 tags for the placements
  bool timing = false;        // /T: the GIF's own timing instead of 10 frames a second
  bool loop = false;          // /L: play as many times as the GIF's loop count says, then stop
  bool smallest = false;      // /Z: every bitmap's zlib stream as small as the time bound allows
};

// One conversion switch: its name, the library's flag it stands for (/2
// clears the flag that /3 sets), and the field it sets.
struct SwitchEntry {
  const char* name;
  unsigned flag;
  bool value;
  bool Switches::*field;
};

// Every conversion switch, in the order the messages list them.
extern const SwitchEntry kConversionSwitches[];
extern const size_t kConversionSwitchCount;

// The conversion switch named so, in any case, or null.
const SwitchEntry* FindConversionSwitch(const std::string& name);
// "/C /B /G /2 /3 /T /L /Z".
std::string ConversionSwitchNames();
// Every flag of the table.
unsigned KnownSwitchFlags();
// What the library's flags ask.
Switches SwitchesOfFlags(unsigned flags);

}  // namespace movitra
