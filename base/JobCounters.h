// Running totals of a batch, for its progress line: conversions on any
// thread add to them while the console reads them.
#pragma once

#include <atomic>
#include <cstdint>

namespace movitra {

struct JobCounters {
  std::atomic<uint64_t> images{0};
  std::atomic<uint64_t> bytesRead{0};
  std::atomic<uint64_t> bytesWritten{0};
};

}  // namespace movitra
