#pragma once
// The most sectors "cachesize" may keep, whatever it asks: a quarter of the machine's memory
// (512 MB where the system cannot tell), and in a 32-bit process, whose address space the
// host needs for itself, at most 512 MB. A drive keeps no more than its disc's sectors either.
#include <cstdint>

namespace kestrum {

uint32_t cacheCeilingSectors(uint64_t physicalMemory, unsigned pointerBits);
// For this machine and process.
uint32_t cacheCeilingSectors();

}  // namespace kestrum
