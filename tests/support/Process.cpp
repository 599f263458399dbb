/*
 * Launches child programs with fork and execve and gathers what they do. The three launchers
 * differ in where the child's output goes: two pipes, a pseudo-terminal or two files. Each builds
 * an ExecPlan before fork, hands it to ExecChild in the child, and closes in the parent the
 * descriptors meant for the child. RunProcess and RunInTerminal then read until the output ends or
 * the deadline passes and reap the child through WaitProcess; after StartProcess the caller must
 * make that call.
 */
#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace testsupport {
namespace {

// Everything the child needs, built before fork so the child only makes
// async-signal-safe calls.
struct ExecPlan {
  // Owns the text that envPtrs points into. It must be complete before the first pointer is taken,
  // because growing the vector moves its strings.
  std::vector<std::string> envStrings;
  // Points into the caller's argv strings, which must therefore outlive the plan.
  std::vector<char*> argvPtrs;
  std::vector<char*> envPtrs;

  ExecPlan(const std::vector<std::string>& argv, const EnvOverrides& env) {
    for (char** e = environ; e && *e; ++e) {
      // An entry without '=' counts as a name as a whole.
      const char* eq = std::strchr(*e, '=');
      const std::string name = eq ? std::string(*e, static_cast<size_t>(eq - *e)) : std::string(*e);
      bool overridden = false;
      for (const auto& kv : env) overridden = overridden || kv.first == name;
      if (!overridden) envStrings.push_back(*e);
    }
    for (const auto& kv : env) envStrings.push_back(kv.first + "=" + kv.second);
    for (const auto& a : argv) argvPtrs.push_back(const_cast<char*>(a.c_str()));
    argvPtrs.push_back(nullptr);
    for (auto& s : envStrings) envPtrs.push_back(const_cast<char*>(s.c_str()));
    envPtrs.push_back(nullptr);
  }
};

// Repeats write after a short count and gives up silently on an error. It runs in the forked child
// too, so it must keep to calls such as strlen and write.
void WriteAll(int fd, const char* s) {
  size_t n = std::strlen(s);
  while (n > 0) {
    const ssize_t w = write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

// In the child, after fork.
[[noreturn]] void ExecChild(const ExecPlan& plan, const std::string& cwd, int inFd, int outFd, int errFd) {
  // The copies dup2 makes lack the close-on-exec flag, so they survive execve while the O_CLOEXEC
  // originals vanish. This comes first so that the messages below reach the stderr the caller
  // chose.
  if (dup2(inFd, 0) < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(127);
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
    WriteAll(2, "RunProcess: cannot change directory\n");
    _exit(127);
  }
  // Returns only on failure and does no PATH search. The exit is by _exit, which leaves alone the
  // stdio buffers and exit handlers inherited from the parent.
  execve(plan.argvPtrs[0], plan.argvPtrs.data(), plan.envPtrs.data());
  WriteAll(2, "RunProcess: exec failed: ");
  WriteAll(2, plan.argvPtrs[0]);
  WriteAll(2, "\n");
  _exit(127);
}

// Exit code 3 gives 3 and death by signal 9 gives -9; -1000 lies outside both ranges.
int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1000;
}

}  // namespace

int WaitProcess(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, 0);
    if (r == pid) return DecodeStatus(status);
    if (r < 0 && errno != EINTR) return -1000;
  }
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& cwd, const EnvOverrides& env,
                         int timeoutSeconds) {
  ProcessResult result;
  if (argv.empty()) {
    result.err = "RunProcess: empty argv";
    return result;
  }
  const ExecPlan plan(argv, env);
  int outPipe[2], errPipe[2];
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The pipe is not created if /dev/null failed to open, so devNull is the one descriptor that may
  // need closing here.
  if (devNull < 0 || pipe2(outPipe, O_CLOEXEC) != 0) {
    result.err = "RunProcess: cannot set up the child's streams";
    if (devNull >= 0) close(devNull);
    return result;
  }
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    result.err = "RunProcess: cannot set up the child's streams";
    close(devNull);
    close(outPipe[0]);
    close(outPipe[1]);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) ExecChild(plan, cwd, devNull, outPipe[1], errPipe[1]);
  close(devNull);
  // While the parent kept a write end open, read would not report the end of the output and the
  // loop below would hang.
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    result.err = "RunProcess: fork failed";
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  // Both pipes are polled together, so a child that fills one cannot block while the parent waits
  // on the other. An fd of -1 makes poll ignore that entry.
  struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int openPipes = 2;
  char buffer[65536];
  while (openPipes > 0) {
    int waitMs = -1;
    if (timeoutSeconds > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The time left is cut to whole milliseconds, so 0.4 ms counts as expired.
      if (left.count() <= 0) {
        // Stop reading too: a grandchild could hold the pipes open.
        kill(pid, SIGKILL);
        result.timedOut = true;
        break;
      }
      waitMs = static_cast<int>(left.count());
    }
    const int n = poll(fds, 2, waitMs);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up may arrive without POLLIN; the read then returns 0 and closes the pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --openPipes;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  result.exitCode = WaitProcess(pid);
  return result;
}

// The deadline applies at any timeoutSeconds: 0 expires on the first pass, unlike in RunProcess.
TerminalResult RunInTerminal(const std::vector<std::string>& argv, const std::string& cwd, const EnvOverrides& env,
                             const std::string& keys, int keyDelayMs, int timeoutSeconds) {
  TerminalResult result;
  if (argv.empty()) return result;
  const ExecPlan plan(argv, env);
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
    if (master >= 0) close(master);
    return result;
  }
  // Copied because ptsname returns a buffer that later calls may overwrite.
  const std::string slaveName = ptsname(master);
  const pid_t pid = fork();
  if (pid == 0) {
    // A new session has no controlling terminal, which TIOCSCTTY requires of its caller.
    setsid();
    const int slave = open(slaveName.c_str(), O_RDWR);
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(127);
    ExecChild(plan, cwd, slave, slave, slave);
  }
  if (pid < 0) {
    close(master);
    return result;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(timeoutSeconds);
  // With no keys to send, exitedEarly stays false.
  bool keysSent = keys.empty();
  char buffer[4096];
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    if (!keysSent && now >= start + std::chrono::milliseconds(keyDelayMs)) {
      WriteAll(master, keys.c_str());
      keysSent = true;
    }
    struct pollfd fd = {master, POLLIN, 0};
    // Waits in 20 ms slices so that the deadline and the key delay are checked even while the
    // child is silent.
    const int n = poll(&fd, 1, 20);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) continue;
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      result.output.append(buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: the terminal's last user is gone
    }
  }
  close(master);
  result.exitedEarly = !keysSent && !result.timedOut;
  result.exitCode = WaitProcess(pid);
  return result;
}

pid_t StartProcess(const std::vector<std::string>& argv, const std::string& cwd, const std::string& outPath,
                   const std::string& errPath, const EnvOverrides& env) {
  if (argv.empty()) return -1;
  const ExecPlan plan(argv, env);
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Stays -1 if an open or the fork fails; the loop below closes whatever was opened in every
  // case.
  pid_t pid = -1;
  if (devNull >= 0 && outFd >= 0 && errFd >= 0) {
    pid = fork();
    if (pid == 0) ExecChild(plan, cwd, devNull, outFd, errFd);
  }
  for (int fd : {devNull, outFd, errFd})
    if (fd >= 0) close(fd);
  return pid;
}

}  // namespace testsupport
