#include "platform/Framework.h"

#include <cwchar>

#include "platform/win32/WinPath.h"

namespace movitra {

namespace platform {

bool StartFramework() {
  // A missing disk or network drive fails the call instead of asking in a
  // dialog box, which a batch run has no one to answer.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  return true;
}

void WaitForKey() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return;
  // Console input records, not characters: any key, without echo or Enter.
  for (;;) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) return;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

void WaitForKeyAfterUsage() {}

bool PausesAtExit(PauseAtExit rule) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (rule == PauseAtExit::kNever) return false;
  if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return false;
  if (rule == PauseAtExit::kAlways) return true;
  // A console that cmd.exe or PowerShell opened lists them too.
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

std::string ShellQuoted(const std::string& text) { return "\"" + text + "\""; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  const bool ends = !folder.empty() && (folder.back() == '\\' || folder.back() == '/' || folder.back() == ':');
  return ends ? folder + name : folder + "\\" + name;
}

std::vector<std::string> ArgumentsAsUtf8(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(win32::Utf8(argv[i], wcslen(argv[i])));
  return arguments;
}

}  // namespace platform

}  // namespace movitra
