// The command line and the batch run over every matching GIF file.
#pragma once

#include <cstddef>
#include <string>

#include "app/PathList.h"
#include "app/RunSettings.h"

namespace movitra {

// Entry j of the list, when it names a GIF file: input receives the path,
// output the same path with its last three characters replaced by "swf".
bool TakeListEntry(const PathList& list, size_t j, std::string& input, std::string& output);

// Where /O:DIR puts a movie: DIR joined with the movie's path below the
// folder its input's search began in (its name, without /S), folded as an
// input path is.
std::string OutputInFolder(const std::string& folder, const std::string& relative);

// Exit codes: 0 done, 1 start-up failed, 2 no arguments, 3 a file
// pattern matches nothing, 4 bad switch, 5 some output could not be
// written, 6 some input could not be converted (5 before 6 before 3).
int RunBatch(int argc, char** argv, const RunSettings& settings);

}  // namespace movitra
