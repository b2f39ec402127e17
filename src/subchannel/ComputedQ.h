#pragma once
// The Q channel a drive reports for a disc time when no subchannel file says otherwise.
#include <cstdint>

#include "base/CDTime.h"

namespace kestrum {

// Writes buffer bytes 12-21: control/ADR 0x41, track 1, index 1, the relative time, a zero
// byte and the absolute time t, in BCD. The CRC (22-23) and all other bytes stay untouched.
// The relative time is t - 00:02:00; before 00:02:00 it counts down to the track start,
// as in a pregap (00:01:74 gives 00:00:01).
void writeComputedQ(uint8_t* buffer, const CDTime& t);

}  // namespace kestrum
