#pragma once
// How much memory the machine has, for limits that must leave the host its own.
#include <cstdint>

namespace kestrum {

// The machine's physical memory in bytes; 0 when the system cannot tell.
uint64_t physicalMemoryBytes();

}  // namespace kestrum
