// "movitrax -": the GIF from standard input, its movie to standard output.
#pragma once

namespace movitra {

class ConsoleReport;
struct RunOptions;

// Converts as a file of the same bytes would be, naming the input "-";
// returns the exit code (0, 5: the movie could not be written, 6: the input
// could not be read or is no GIF).
int ConvertStandardStreams(const RunOptions& options, ConsoleReport& console);

}  // namespace movitra
