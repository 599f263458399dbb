// Process start-up, the console rules and the shell's conventions that
// the command line relies on.
#pragma once

#include <string>
#ifdef _WIN32
#include <vector>
#endif

namespace movitra {

namespace platform {

// Prepares the process; reports failure instead of aborting. Nothing can fail
// on POSIX, but the batch run keeps its failure path.
bool StartFramework();

// Waits for one key press without echo, but only when standard input is a
// terminal (a console), so that scripts never hang.
void WaitForKey();

// After the usage text of a run without arguments: WaitForKey on POSIX;
// nothing on Windows, where the closing prompt stands for it.
void WaitForKeyAfterUsage();

// When a run ends with a prompt and a key wait, so that the last lines of
// a console window that closes with the program can be read.
enum class PauseAtExit {
  kWhenAlone,  // when the console was made for the program alone (started from
               // Explorer, by a double click or by dropping files on it)
  kAlways,
  kNever,
};

// Whether this run pauses by rule: never unless standard input is a console
// (nothing else could answer), and never on POSIX, where no window closes
// with the program.
bool PausesAtExit(PauseAtExit rule);

// text quoted so that this platform's shell leaves it alone ('*.gif' for a
// POSIX shell, "*.gif" on Windows), and a name joined to a folder with the
// platform's separator (no second one where the folder ends in one).
std::string ShellQuoted(const std::string& text);
std::string JoinPath(const std::string& folder, const std::string& name);

#ifdef _WIN32
// wmain's UTF-16 arguments in the UTF-8 the program works in.
std::vector<std::string> ArgumentsAsUtf8(int argc, wchar_t** argv);
#endif

}  // namespace platform

}  // namespace movitra
