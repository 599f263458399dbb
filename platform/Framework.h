// Process start-up and console services the batch run relies on.
#pragma once

#ifdef _WIN32
#include <string>
#include <vector>
#endif

namespace platform {

// Prepares the process; reports failure instead of aborting. Nothing can fail
// on POSIX, but the batch run keeps its failure path.
bool StartFramework();

// Waits for one key press without echo, but only when standard input is a
// terminal, so that scripts never hang.
void WaitForKey();

// Upper-cases ASCII letters in place; other bytes stay.
void UpperCaseAscii(char* text);
char UpperCaseAscii(char c);

#ifdef _WIN32
// wmain's UTF-16 arguments in the UTF-8 the program works in.
std::vector<std::string> ArgumentsAsUtf8(int argc, wchar_t** argv);
#endif

}  // namespace platform
