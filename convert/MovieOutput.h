// Where a finished movie goes: its header, then the spooled body, into the
// place its sink names.
#pragma once

#include <cstdint>
#include <memory>

#include "convert/Convert.h"

namespace movitra {

class BodySpool;

// The body spool for a movie bound for sink: memory alone when the movie
// goes to memory, else memory first and then a private temporary file.
std::unique_ptr<BodySpool> MakeBodySpool(const MovieSink& sink, uint64_t maxLength);

// Writes header and body where sink says: 0, or why the movie could not be
// delivered (errno: the spool's failure, EFBIG past the longest movie, or
// the output's). A file that fails leaves nothing behind.
int DeliverMovie(const MovieSink& sink, BodySpool& spool, const uint8_t* header, int headerLength);

}  // namespace movitra
