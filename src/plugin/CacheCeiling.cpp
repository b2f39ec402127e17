/*
 * Turns an amount of physical memory into a count of whole sectors, rounded down.
 */
#include "plugin/CacheCeiling.h"

#include <algorithm>

#include "base/CDTime.h"
#include "platform/SystemMemory.h"

namespace kestrum {

uint32_t cacheCeilingSectors(uint64_t physicalMemory, unsigned pointerBits) {
  constexpr uint64_t kSmallCeiling = uint64_t{512} << 20;
  uint64_t bytes = physicalMemory > 0 ? physicalMemory / 4 : kSmallCeiling;
  if (pointerBits < 64) bytes = std::min(bytes, kSmallCeiling);
  // The clamp comes before the narrowing cast, so a huge quotient saturates instead of wrapping.
  return static_cast<uint32_t>(std::min<uint64_t>(bytes / kSectorSize, UINT32_MAX));
}

uint32_t cacheCeilingSectors() { return cacheCeilingSectors(physicalMemoryBytes(), sizeof(void*) * 8); }

}  // namespace kestrum
