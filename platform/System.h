// What the machine offers this process.
#pragma once

#include <cstdint>

namespace movitra {

namespace platform {

// CPUs this process may run on (its affinity mask, so that containers and
// taskset are respected); at least 1.
int UsableCpuCount();

// Physical memory in bytes; 0 when it cannot be told.
uint64_t PhysicalMemoryBytes();

}  // namespace platform

}  // namespace movitra
