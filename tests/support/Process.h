// Runs the program under test as a child process, as a user would.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using EnvOverrides = std::vector<std::pair<std::string, std::string>>;

struct ProcessResult {
  int exitCode = -1;  // -signal number if the child was killed
  std::string out;
  std::string err;
  bool timedOut = false;  // killed by RunProcess after timeoutSeconds
};

// Runs argv[0] (a full path) with the given arguments in `cwd` (empty = the
// current directory), the current environment plus `env` (set or
// override), stdin from /dev/null, stdout and stderr captured separately.
// If exec fails the child exits with 127 and says why on stderr. A child
// still running after timeoutSeconds (0 = never) is killed with SIGKILL.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& cwd, const EnvOverrides& env = {},
                         int timeoutSeconds = 120);

struct TerminalResult {
  int exitCode = -1;        // -signal number if the child was killed
  std::string output;       // all the terminal showed, in order ("\n" arrives as "\r\n")
  bool exitedEarly = false;  // it ended before the keys were sent
  bool timedOut = false;
};

// Runs argv[0] as RunProcess does, but with stdin, stdout and stderr on a
// new pseudo-terminal (its controlling terminal). keys, if not empty, are
// typed after keyDelayMs.
TerminalResult RunInTerminal(const std::vector<std::string>& argv, const std::string& cwd, const EnvOverrides& env,
                             const std::string& keys = "", int keyDelayMs = 0, int timeoutSeconds = 60);

// Starts the child as RunProcess does but with stdout and stderr written to
// files (truncated first), and returns at once: the pid, or -1 on failure.
pid_t StartProcess(const std::vector<std::string>& argv, const std::string& cwd, const std::string& outPath,
                   const std::string& errPath, const EnvOverrides& env = {});

// Waits for a child started by StartProcess: its exit code, -signal number
// if it was killed, or -1000 if waiting failed.
int WaitProcess(pid_t pid);

}  // namespace testsupport
