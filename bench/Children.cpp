/*
 * Launches programs as child processes and turns what comes back into numbers: exit status, wall
 * time, peak memory and syscall counts. Both routes of PeakRssKiB go through RunChild, so the
 * measured program gets the same redirections and environment either way. ReadStraceSummary only
 * parses a table already on disk.
 */
#include "Children.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {

ChildRun RunChild(const std::vector<std::string>& argv, const Environment& env) {
  ChildRun run;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // execvp finds the end of the list by this null; the other pointers borrow argv's strings.
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      // With a standard stream closed, open may return 0, 1 or 2 itself, and closing that would
      // take the stream away again.
      if (null > 2) close(null);
    }
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execvp(args[0], args.data());
    // Reached only when execvp fails, which the parent sees as exitCode 127. _exit skips the exit
    // handlers and buffered output inherited from the parent.
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // wait4, not getrusage(RUSAGE_CHILDREN): the latter keeps the largest of
  // all children reaped so far, so an earlier, bigger run would mask this one.
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      run.exitCode = -1000;
      return run;
    }
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.maxRssKiB = usage.ru_maxrss;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return run;
}

long PeakRssKiB(const std::vector<std::string>& argv, const std::string& scratchFile, bool& exact,
                const Environment& env) {
  exact = access("/usr/bin/time", X_OK) == 0;
  if (!exact) {
    const ChildRun run = RunChild(argv, env);
    return run.exitCode == 0 ? run.maxRssKiB : -1;
  }
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", scratchFile};
  timed.insert(timed.end(), argv.begin(), argv.end());
  if (RunChild(timed, env).exitCode != 0) return -1;
  std::ifstream in(scratchFile);
  long kib = -1;
  in >> kib;
  // Text that is no number leaves 0 in kib, so the stream's state decides.
  return in ? kib : -1;
}

SyscallCounts ReadStraceSummary(const std::string& path) {
  SyscallCounts counts;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> tokens;
    for (std::string t; fields >> t;) tokens.push_back(t);
    // "% time seconds usecs/call calls [errors] syscall"; headers and rules
    // do not start with a number.
    if (tokens.size() < 5 || tokens[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    // The optional errors column comes after calls, so index 3 holds either way: "45.00 0.000090 3
    // 30 2 openat" gives 30 and openat.
    const uint64_t calls = std::strtoull(tokens[3].c_str(), nullptr, 10);
    const std::string& name = tokens.back();
    if (name == "total") {
      counts.total = calls;
      // Without a total row, as with an unreadable file, ok stays false.
      counts.ok = true;
    } else {
      counts.calls.emplace_back(name, calls);
    }
  }
  // Stable, so syscalls with equal counts keep the table's order.
  std::stable_sort(counts.calls.begin(), counts.calls.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return counts;
}

bool ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::istringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace bench
