#pragma once
// The Q channel a drive reports for a disc time when no subchannel file says otherwise.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/CDTime.h"
#include "disc/Track.h"

namespace kestrum {

// Writes buffer bytes 12-23 as a drive reports Q in mode 1 (position), from the finished
// track list (entry 0 the lead-out, entry n track n):
//   12     ADR 1 with control 4 in a data track, 0 in an audio track
//   13     the track number (position in the list), BCD; 0xAA in the lead-out
//   14     index 0 inside a pregap (from the track's INDEX 00, and before 00:02:00 for
//          track 1), else 1
//   15-17  relative time, BCD: from the track's INDEX 01; inside a pregap a countdown that
//          reaches 00:00:00 at the pregap's last sector
//   18     zero
//   19-21  the absolute time t, BCD
//   22-23  the CRC of bytes 12-21, high byte first
// An empty list stands for one data track from 00:02:00. All other bytes stay untouched.
void writeComputedQ(uint8_t* buffer, const CDTime& t, const std::vector<Track>& tracks = {});

// CRC-16 of Q: CCITT polynomial 0x1021, initial value 0, result inverted.
uint16_t subchannelQCrc(const uint8_t* q, size_t count);

}  // namespace kestrum
