#include "app/BatchRun.h"

#ifdef _WIN32
#include <string>
#include <vector>

#include "platform/Framework.h"

// The wide command line, so that any file name arrives whatever the code
// page; the program works in UTF-8.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments = movitra::platform::ArgumentsAsUtf8(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(&argument[0]);
  pointers.push_back(nullptr);
  return movitra::RunBatch(argc, pointers.data(), movitra::ReadRunSettings());
}
#else
int main(int argc, char** argv) { return movitra::RunBatch(argc, argv, movitra::ReadRunSettings()); }
#endif
