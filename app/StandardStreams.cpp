#include "app/StandardStreams.h"

#include <cstdio>

#include "app/CommandLine.h"
#include "app/ConsoleReport.h"
#include "convert/Convert.h"
#include "platform/Console.h"

namespace movitra {

int ConvertStandardStreams(const RunOptions& options, ConsoleReport& console) {
  if (platform::IsTerminal(platform::Stream::kOut)) {
    console.Err("Error: cannot write -: standard output is a terminal\n");
    return 5;
  }
  platform::PrepareBinaryStreams();
  ConvertRequest request{GifSource::StandardInput(), MovieSink::Stream(stdout), options.switches};
  const ConvertResult result = Convert(request);
  console.ResultLines(result, "-", "-", options.quiet);
  return result.Written() ? 0 : result.Refused() ? 6 : 5;
}

}  // namespace movitra
