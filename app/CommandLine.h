// The command line after the program's name: file patterns, switches
// and the output folder.
#pragma once

#include <string>
#include <vector>

#include "base/Switches.h"

namespace movitra {

struct RunOptions {
  bool quiet = false;       // /Q
  bool subfolders = false;  // /S: the folders below each specification's too
  Switches switches;
  std::string outputFolder;  // /O:DIR: DIR as written (never empty); "": beside each input
  std::string report;        // /R:FILE: FILE as written ("-": standard output); "": none
};

struct CommandLine {
  RunOptions options;
  std::vector<std::string> specs;  // the file patterns, the first argument first
  bool standardStreams = false;    // "-" first: the GIF from standard input, the movie to standard output
};

enum class ParseResult {
  kRun,
  kBadSwitch,       // an argument shaped like a switch that is none (and names no entry)
  kStreamsMisused,  // "-" with a further pattern, an output folder, /S or /R:-
  kOptionsAlone,    // options, and no file pattern
};

// Parses argv[1] to argv[argc - 1]: options (switches, /O:DIR and
// /R:FILE) first, those that name no entry of the file system, then the
// first file pattern, then patterns and options in any order. bad receives
// the argument that is no switch.
ParseResult ParseCommandLine(int argc, char** argv, CommandLine& line, std::string& bad);

// Whether an argument equals a switch after ASCII upper-casing.
bool IsSwitch(const std::string& argument);
// Whether an argument is shaped like a switch: it begins with "/" or "-",
// holds no further separator and names no entry of the file system.
bool LooksLikeSwitch(const std::string& argument);
// "/C /B /G /2 /3 /T /L /Z /Q /S": every switch, for the messages.
std::string SwitchList();
// The switch an argument that is none was likely meant as ("/Q" for "-q"
// or "--Q"), or "" when it resembles none.
std::string SuggestedSwitch(const std::string& argument);

}  // namespace movitra
