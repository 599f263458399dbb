// "movitrax -": the GIF from standard input, its movie to standard output.
#pragma once

namespace movitra {

class ConsoleReport;
class Report;
struct RunOptions;

// Converts as a file of the same bytes would be, naming the input "-", and
// reports it; returns the exit code (0, 5: the movie or the report could
// not be written, 6: the input could not be read or is no GIF).
int ConvertStandardStreams(const RunOptions& options, ConsoleReport& console, Report& report);

}  // namespace movitra
