#pragma once
// The checks a data sector carries itself: the EDC and the P/Q parity of a Mode 1 or a Mode 2
// Form 1 sector (ECMA-130). A sector that fails them is a bad dump or damage, or one a copy
// protection made so on purpose; Form 2 sectors (whose EDC is optional) and audio carry none.
#include <cstdint>

namespace kestrum {

enum class SectorCheck {
  notChecked,  // no sync pattern, or Mode 0 / Form 2: nothing to check
  sound,
  edcMismatch,
  eccMismatch,
};

// sector: 2352 bytes as read from the disc.
SectorCheck checkDataSector(const uint8_t* sector);

}  // namespace kestrum
