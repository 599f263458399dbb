#include "app/CommandLine.h"

#include "base/Ascii.h"
#include "platform/FileFind.h"

namespace movitra {

namespace {

// The command line's own switch beside the conversion switches.
constexpr char kQuiet[] = "/Q";

constexpr char kOutputFolderPrefix[] = "/O:";

std::string UpperCased(std::string text) {
  for (char& c : text) c = UpperCaseAscii(c);
  return text;
}

// Applies the switch named by argument: false when it names none.
bool ApplySwitch(const std::string& argument, RunOptions& options) {
  if (const SwitchEntry* entry = FindConversionSwitch(argument)) {
    options.switches.*entry->field = entry->value;
    return true;
  }
  if (UpperCased(argument) != kQuiet) return false;
  options.quiet = true;
  return true;
}

bool IsOutputFolder(const std::string& argument) {
  return argument.size() > sizeof kOutputFolderPrefix - 1 &&
         UpperCased(argument.substr(0, sizeof kOutputFolderPrefix - 1)) == kOutputFolderPrefix;
}

}  // namespace

bool IsSwitch(const std::string& argument) {
  RunOptions ignored;
  return ApplySwitch(argument, ignored);
}

bool LooksLikeSwitch(const std::string& argument) {
  if (argument.empty() || (argument[0] != '/' && argument[0] != '-')) return false;
  for (size_t i = 1; i < argument.size(); ++i) {
    if (platform::IsPathSeparator(argument[i])) return false;
  }
  return !platform::EntryExists(argument);
}

std::string SwitchList() { return ConversionSwitchNames() + " " + kQuiet; }

ParseResult ParseCommandLine(int argc, char** argv, CommandLine& line, std::string& bad) {
  line.specs.assign(1, argv[1]);
  line.standardStreams = line.specs[0] == "-";
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (ApplySwitch(argument, line.options)) continue;
    if (IsOutputFolder(argument)) {
      line.options.outputFolder = argument.substr(sizeof kOutputFolderPrefix - 1);
    } else if (LooksLikeSwitch(argument)) {
      bad = argument;
      return ParseResult::kBadSwitch;
    } else {
      line.specs.push_back(argument);
    }
  }
  if (line.standardStreams && (line.specs.size() > 1 || !line.options.outputFolder.empty())) {
    return ParseResult::kStreamsMisused;
  }
  return ParseResult::kRun;
}

}  // namespace movitra
