/*
 * Answers how many processors this process may use, never less than one, and how much physical
 * memory there is, or 0 when Windows won't say.
 */
#include "platform/System.h"

#include "platform/win32/WinPath.h"

namespace movitra {

namespace platform {

int UsableCpuCount() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int count = 0;
    // Each pass clears the lowest set bit, so a mask of binary 1011 counts 3.
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

uint64_t PhysicalMemoryBytes() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? static_cast<uint64_t>(status.ullTotalPhys) : 0;
}

}  // namespace platform

}  // namespace movitra
