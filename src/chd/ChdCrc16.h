#pragma once
#include <cstddef>
#include <cstdint>

namespace kestrum::chd {

// CRC-16/CCITT (polynomial 0x1021, start 0xFFFF, not reflected): guards the map and each hunk.
uint16_t crc16(const uint8_t* data, size_t size);

}  // namespace kestrum::chd
