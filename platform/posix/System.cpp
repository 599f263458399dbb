/*
 * Asks the system for its processor count and memory size, with 1 and 0 as the answers when it
 * cannot tell.
 */
#include "platform/System.h"

#include <sched.h>
#include <unistd.h>

namespace movitra {

namespace platform {

int UsableCpuCount() {
#ifdef CPU_COUNT
  // The affinity mask can allow fewer processors than are online, so it is asked first.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

}  // namespace platform

}  // namespace movitra
