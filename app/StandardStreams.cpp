/*
 * Converts one GIF from standard input to standard output, shows the outcome on the console and
 * gives the report a file line and then a totals line carrying the exit code.
 */
#include "app/StandardStreams.h"

#include <cstdio>

#include "app/CommandLine.h"
#include "app/ConsoleReport.h"
#include "app/Report.h"
#include "convert/Convert.h"
#include "platform/Console.h"

namespace movitra {

int ConvertStandardStreams(const RunOptions& options, ConsoleReport& console, Report& report) {
  Report::Totals totals;
  // Stands for the terminal case, where nothing is converted.
  int code = 5;
  if (platform::IsTerminal(platform::Stream::kOut)) {
    const std::string error = "cannot write -: standard output is a terminal";
    console.Err("Error: " + error + "\n");
    report.File("-", "-", ConvertResult(), error);
    totals.notWritten = 1;
  } else {
    platform::PrepareBinaryStreams();
    const ConvertResult result = Convert({GifSource::StandardInput(), MovieSink::Stream(stdout), options.switches});
    const std::string error = result.ErrorWords("-", "-");
    console.ResultLines("-", result.warning, error, options.quiet);
    report.File("-", "-", result, error);
    code = result.Written() ? 0 : result.Refused() ? 6 : 5;
    totals = {code == 0 ? 1 : 0, code == 6 ? 1 : 0, code == 5 ? 1 : 0, 0};
  }
  // A failed report turns even a converted movie's 0 into 5.
  if (report.Failed()) code = 5;
  report.Last(totals, code);
  // Asked again because writing the last line can itself fail.
  return report.Failed() ? 5 : code;
}

}  // namespace movitra
