#pragma once

namespace movitra {

// The program's usage text: lines joined by line feeds, none after the last.
extern const char* const kUsageText;

}  // namespace movitra
