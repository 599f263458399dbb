#include "app/BatchRun.h"

#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/ConvertJob.h"
#include "app/UsageText.h"
#include "platform/FileFind.h"
#include "platform/Framework.h"

namespace {

struct RunOptions {
  bool quiet = false;
  bool optimizeCanvas = false;
  bool borderCorrection = false;
  bool useGifBackground = false;
  int tagVersion = 2;
};

// Upper-cases the argument in place and sets the option it names; false for
// anything that is not exactly one of the six switches.
bool ApplySwitch(char* argument, RunOptions& options) {
  platform::UpperCaseAscii(argument);
  if (std::strcmp(argument, "/Q") == 0) {
    options.quiet = true;
  } else if (std::strcmp(argument, "/C") == 0) {
    options.optimizeCanvas = true;
  } else if (std::strcmp(argument, "/B") == 0) {
    options.borderCorrection = true;
  } else if (std::strcmp(argument, "/G") == 0) {
    options.useGifBackground = true;
  } else if (std::strcmp(argument, "/2") == 0) {
    options.tagVersion = 2;
  } else if (std::strcmp(argument, "/3") == 0) {
    options.tagVersion = 3;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool TakeListEntry(const FileList& list, size_t j, std::string& input, std::string& output) {
  if (j >= list.size()) return false;
  input = list[j];
  output = input;
  const size_t n = input.size();
  if (n < 3) return false;
  if (platform::UpperCaseAscii(input[n - 3]) != 'G' || platform::UpperCaseAscii(input[n - 2]) != 'I' ||
      platform::UpperCaseAscii(input[n - 1]) != 'F') {
    return false;
  }
  output.replace(n - 3, 3, "swf");
  return true;
}

int RunBatch(int argc, char** argv) {
  if (!platform::StartFramework()) {
    std::cerr << "Fatal Error: MFC initialization failed" << std::endl;
    return 1;
  }
  if (argc <= 1) {
    std::cout << kUsageText << std::endl;
    platform::WaitForKey();
    return 2;
  }

  // The first argument is always the file pattern, never a switch.
  RunOptions options;
  for (int i = 2; i < argc; ++i) {
    if (!ApplySwitch(argv[i], options)) {
      std::cout << kUsageText << std::endl;
      return 4;
    }
  }

  const char* fileSpec = argv[1];
  platform::FileFind finder;
  if (!finder.FindFile(fileSpec)) {
    std::printf("Sorry: file/s %s not found.", fileSpec);
    std::fflush(stdout);
    return 3;
  }
  // The list is complete before the first job, so the movies written by this
  // run are never picked up by it.
  FileList list;
  for (bool more = true; more;) {
    more = finder.FindNextFile();
    if (finder.IsRegularFile()) list.push_back(finder.GetFilePath());
  }

  int converted = 0;
  bool writeFailed = false;
  std::string input, output;
  for (size_t j = 0; j < list.size(); ++j) {
    if (!TakeListEntry(list, j, input, output)) continue;
    if (!options.quiet) std::printf("%s -> %s\n", input.c_str(), output.c_str());
    const JobResult result = ConvertFile(input, output, options.tagVersion, options.borderCorrection,
                                         options.useGifBackground, options.optimizeCanvas);
    if (!result.written) {
      std::fflush(stdout);
      std::fprintf(stderr, "Error: cannot write %s: %s\n", output.c_str(), result.reason.c_str());
      writeFailed = true;
      continue;
    }
    ++converted;
  }
  std::printf("%i file/s converted.", converted);
  std::fflush(stdout);
  return writeFailed ? 5 : 0;
}
