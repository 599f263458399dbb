// One fuzzing step: the input's first byte picks the switches (bits: 1 /B,
// 2 /C, 4 /G, 8 /3, 16 /T), the rest is
// a GIF file; it is converted by the real job and the movie is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Switches.h"

// The switches a fuzz input's first byte picks.
movitra::Switches SwitchesOf(uint8_t bits);

// False, with the reason, when the job failed or the movie is malformed;
// warning, when given, receives the job's warning ("" for none).
bool ConvertAndCheck(const uint8_t* data, size_t size, std::string& error, std::string* warning = nullptr);
