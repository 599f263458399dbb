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

// Whether the program's console was made for it alone (started from
// Explorer, by a double click or by dropping files on it) and standard
// input is that console: its window closes when the program ends, so the
// run ends with a prompt and a key wait. MOVITRA_CONSOLE_ALONE=1 answers yes
// where that cannot be arranged (the tests). Never on POSIX.
bool ConsoleClosesAtExit();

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
