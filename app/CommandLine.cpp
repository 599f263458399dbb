#include "app/CommandLine.h"

#include "base/Ascii.h"
#include "platform/FileFind.h"

namespace movitra {

namespace {

// The command line's own switches beside the conversion switches.
const struct {
  const char* name;
  bool RunOptions::*field;
} kOwnSwitches[] = {{"/Q", &RunOptions::quiet}, {"/S", &RunOptions::subfolders}};

// The options that carry a value: /O:DIR and /R:FILE, the value at least
// one character long.
struct ValueOption {
  const char* prefix;
  std::string RunOptions::*field;
};
const ValueOption kValueOptions[] = {{"/O:", &RunOptions::outputFolder}, {"/R:", &RunOptions::report}};
constexpr size_t kPrefixLength = 3;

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
  const std::string upper = UpperCased(argument);
  for (const auto& own : kOwnSwitches) {
    if (upper != own.name) continue;
    options.*own.field = true;
    return true;
  }
  return false;
}

// The value option an argument is, or null.
const ValueOption* FindValueOption(const std::string& argument) {
  const std::string prefix = UpperCased(argument.substr(0, kPrefixLength));
  for (const ValueOption& option : kValueOptions) {
    if (argument.size() > kPrefixLength && prefix == option.prefix) return &option;
  }
  return nullptr;
}

// Applies a switch, /O:DIR or /R:FILE: false when the argument is none.
bool ApplyOption(const std::string& argument, RunOptions& options) {
  if (ApplySwitch(argument, options)) return true;
  const ValueOption* option = FindValueOption(argument);
  if (option == nullptr) return false;
  options.*option->field = argument.substr(kPrefixLength);
  return true;
}

bool IsOption(const std::string& argument) {
  RunOptions ignored;
  return ApplyOption(argument, ignored);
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
  // An existing entry wins, so a file named "-a.gif" can still be given as a pattern.
  return !platform::EntryExists(argument);
}

std::string SwitchList() {
  std::string list = ConversionSwitchNames();
  for (const auto& own : kOwnSwitches) list += " " + std::string(own.name);
  return list;
}

std::string SuggestedSwitch(const std::string& argument) {
  size_t letter = 0;
  while (letter < argument.size() && (argument[letter] == '/' || argument[letter] == '-')) ++letter;
  if (letter == 0 || letter + 1 != argument.size() || IsSwitch(argument)) return "";
  const std::string meant = "/" + std::string(1, UpperCaseAscii(argument[letter]));
  return IsSwitch(meant) ? meant : "";
}

ParseResult ParseCommandLine(int argc, char** argv, CommandLine& line, std::string& bad) {
  // Options may come first, where xargs and habit put them, unless they
  // name a file: the first other argument is the first file pattern.
  int i = 1;
  for (; i < argc && IsOption(argv[i]) && !platform::EntryExists(argv[i]); ++i) {
    ApplyOption(argv[i], line.options);
  }
  if (i == argc) return ParseResult::kOptionsAlone;
  line.specs.assign(1, argv[i]);
  line.standardStreams = line.specs[0] == "-";
  for (++i; i < argc; ++i) {
    const std::string argument = argv[i];
    if (ApplyOption(argument, line.options)) continue;
    if (LooksLikeSwitch(argument)) {
      bad = argument;
      return ParseResult::kBadSwitch;
    } else {
      line.specs.push_back(argument);
    }
  }
  if (line.standardStreams && (line.specs.size() > 1 || !line.options.outputFolder.empty() ||
                               line.options.subfolders || line.options.report == "-")) {
    return ParseResult::kStreamsMisused;
  }
  return ParseResult::kRun;
}

}  // namespace movitra
