#pragma once
// A Mode 1 sector made whole from its 2048 bytes of user data, as a drive reads a sector of a
// disc that an ISO image (or a CHD track of type MODE1) keeps only the data of: sync field,
// header with the sector's disc time, the data, EDC and the P and Q parity.
#include <cstdint>

namespace kestrum {

constexpr uint32_t kMode1DataSize = 2048;
constexpr uint32_t kMode1DataOffset = 16;

// absoluteFrame counts from 00:00:00 (the first sector of a disc is 150).
void buildMode1Sector(uint32_t absoluteFrame, const uint8_t* data, uint8_t* sector);

}  // namespace kestrum
