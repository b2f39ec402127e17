#pragma once
// What cdlz, cdzl and cdzs store of a CD hunk's sectors, both ways. A hunk is stored as a bit
// per frame, set for each sector whose sync field and P/Q parity were left out (they were
// right, computed over header and data with the header taken as zeros in Mode 2, as for
// Form 1), then the base codec's length of the sector data (2 bytes, 3 for hunks of 64 KiB or
// more), the sector data and the subchannel data.
#include <cstdint>

namespace kestrum::chd {

constexpr uint32_t kSectorBytes = 2352;

// The bytes of the bits, and of the length.
constexpr uint32_t cdEccBytes(uint32_t frames) { return (frames + 7) / 8; }
constexpr uint32_t cdLengthBytes(uint32_t hunkBytes) { return hunkBytes < 65536 ? 2 : 3; }

// Writing: whether the sector's sync field is there and its parity is right, so that they can
// be left out (and restored).
bool parityRestorable(const uint8_t* sector);
// Reading: the sync field and parity of a sector they were left out of, computed again.
void restoreParity(uint8_t* sector);

// Where the parity lies in the sector: P from byte 2076, Q from 2248 to the end.
constexpr uint32_t kParityOffset = 2076;

}  // namespace kestrum::chd
