// The jobs of a batch's list, in list order: converted on the program's
// thread or on a pool of threads, with each file's line, warning, error and
// report line, and the totals, as one file after another would give them.
// A job whose movie path an earlier job of the run wrote is not converted.
#pragma once

#include <cstddef>
#include <string>

#include "app/CommandLine.h"
#include "app/PathList.h"

namespace movitra {

class ConsoleReport;
class Report;

struct JobTotals {
  int converted = 0;
  int refused = 0;     // inputs that could not be read or were no GIF
  int notWritten = 0;  // movies that could not be written
};

// fileLines: each file's "INPUT -> OUTPUT" line (not with /Q, nor when the
// report takes standard output).
JobTotals RunJobs(const PathList& files, const RunOptions& options, bool fileLines, ConsoleReport& console,
                  Report& report);

// Entry j of the list, when it names a GIF file: input receives the path,
// output the same path with its last three characters replaced by "swf".
bool TakeListEntry(const PathList& list, size_t j, std::string& input, std::string& output);

// Where /O:DIR puts a movie: DIR joined with the movie's path below the
// folder its input's search began in (its name, without /S), folded as an
// input path is.
std::string OutputInFolder(const std::string& folder, const std::string& relative);

}  // namespace movitra
