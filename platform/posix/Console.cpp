/*
 * Writes text to standard output or error through C streams, flushing after each write so that it
 * shows at once.
 */
#include "platform/Console.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace movitra {

namespace platform {

void Write(Stream stream, const std::string& text) {
  std::FILE* file = stream == Stream::kOut ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

bool IsTerminal(Stream stream) { return isatty(stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO) == 1; }

// Writing to a pipe without a reader then fails with EPIPE instead of ending the process.
void PrepareBinaryStreams() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform

}  // namespace movitra
