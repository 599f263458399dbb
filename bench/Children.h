// Runs the real program as a child process and reads back what the kernel
// and strace report about it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct ChildRun {
  int exitCode = -1;    // -signal when killed, -1000 when it could not be run
  double seconds = 0;   // wall time from fork to reaping
  long maxRssKiB = 0;   // as wait4 reports it: see PeakRssKiB
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// argv[0] is looked up on PATH when it holds no slash; env is set on top of
// ours. Standard input and output go to /dev/null; standard error stays the
// benchmark's own, so that a failing run is seen.
ChildRun RunChild(const std::vector<std::string>& argv, const Environment& env = {});

// Peak resident set of the program argv runs, in KiB, or -1. A child forked
// from this process starts with our resident pages, and Linux keeps that
// high-water mark across exec: it is taken from /usr/bin/time, a small
// process that forks the program itself, when present (exact = true), else
// from wait4 (an upper bound, exact = false).
long PeakRssKiB(const std::vector<std::string>& argv, const std::string& scratchFile, bool& exact,
                const Environment& env = {});

struct SyscallCounts {
  bool ok = false;
  uint64_t total = 0;
  std::vector<std::pair<std::string, uint64_t>> calls;  // most frequent first
};

// Parses the summary table `strace -c -o FILE` writes.
SyscallCounts ReadStraceSummary(const std::string& path);

bool ProgramOnPath(const std::string& name);

}  // namespace bench
