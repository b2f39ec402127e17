/*
 * Reads the machine's total physical memory from Windows, with 0 meaning the query failed.
 */
#include "platform/SystemMemory.h"

#include <windows.h>

namespace kestrum {

uint64_t physicalMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

}  // namespace kestrum
