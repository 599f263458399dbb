// The program's console output: standard output and standard error.
#pragma once

#include <string>

namespace movitra {

namespace platform {

enum class Stream { kOut, kErr };

// Writes UTF-8 text at once (nothing stays buffered, so the two streams
// interleave as written); a line end is "\n", which becomes the platform's
// own where that differs.
void Write(Stream stream, const std::string& text);

// Whether the stream is a terminal (a console), not a pipe or file.
bool IsTerminal(Stream stream);

// Standard input and output made ready to carry a movie's bytes: binary
// (Windows), and a closed reader of standard output a write error rather
// than a signal that ends the program (POSIX).
void PrepareBinaryStreams();

}  // namespace platform

}  // namespace movitra
