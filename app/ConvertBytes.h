// The conversion without files: GIF bytes in, SWF bytes out, the body
// collected in memory. For the browser build, where there are no files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ConvertOptions.h"
#include "base/InputProblem.h"

namespace movitra {

struct BytesResult {
  InputProblem refusal;        // kind kNone, or why the input is refused (not a GIF): no movie
  int error = 0;               // errno: no movie could be made (it does not fit into memory)
  std::vector<uint8_t> movie;  // the complete SWF file, when neither
  std::string warning;         // "" or what the command line prints as "Warning: INPUT: <warning>"
  bool Made() const { return refusal.kind == ProblemKind::kNone && error == 0; }
};

// On the calling thread alone. Running out of memory fails the movie (never
// a cut-off one).
BytesResult ConvertGifBytes(const uint8_t* gif, size_t size, const ConvertOptions& options);

}  // namespace movitra
