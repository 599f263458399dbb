#include "app/CommandLine.h"

#include "base/Ascii.h"
#include "platform/FileFind.h"

namespace movitra {

namespace {

struct Switch {
  const char* name;
  void (*apply)(RunOptions& options);
};

// In the order the messages list them.
const Switch kSwitches[] = {
    {"/C", [](RunOptions& o) { o.switches.trim = true; }},
    {"/B", [](RunOptions& o) { o.switches.border = true; }},
    {"/G", [](RunOptions& o) { o.switches.background = true; }},
    {"/2", [](RunOptions& o) { o.switches.placeObject2 = false; }},
    {"/3", [](RunOptions& o) { o.switches.placeObject2 = true; }},
    {"/T", [](RunOptions& o) { o.switches.timing = true; }},
    {"/L", [](RunOptions& o) { o.switches.loop = true; }},
    {"/Q", [](RunOptions& o) { o.quiet = true; }},
};

constexpr char kOutputFolderPrefix[] = "/O:";

std::string UpperCased(std::string text) {
  for (char& c : text) c = UpperCaseAscii(c);
  return text;
}

const Switch* FindSwitch(const std::string& argument) {
  const std::string upper = UpperCased(argument);
  for (const Switch& s : kSwitches) {
    if (upper == s.name) return &s;
  }
  return nullptr;
}

bool IsOutputFolder(const std::string& argument) {
  return argument.size() > sizeof kOutputFolderPrefix - 1 &&
         UpperCased(argument.substr(0, sizeof kOutputFolderPrefix - 1)) == kOutputFolderPrefix;
}

}  // namespace

bool IsSwitch(const std::string& argument) { return FindSwitch(argument) != nullptr; }

bool LooksLikeSwitch(const std::string& argument) {
  if (argument.empty() || (argument[0] != '/' && argument[0] != '-')) return false;
  for (size_t i = 1; i < argument.size(); ++i) {
    if (platform::IsPathSeparator(argument[i])) return false;
  }
  return !platform::EntryExists(argument);
}

std::string SwitchList() {
  std::string list;
  for (const Switch& s : kSwitches) list += (list.empty() ? "" : " ") + std::string(s.name);
  return list;
}

ParseResult ParseCommandLine(int argc, char** argv, CommandLine& line, std::string& bad) {
  line.specs.assign(1, argv[1]);
  line.standardStreams = line.specs[0] == "-";
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (const Switch* s = FindSwitch(argument)) {
      s->apply(line.options);
    } else if (IsOutputFolder(argument)) {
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
