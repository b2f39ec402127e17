#include "SectorCode.h"

#include "codec/EcmSector.h"

namespace kestrum::e2e {

// The codec's own rebuilding of a sector's computed fields: EDC over subheader and data, P and
// Q parity over the sector with its header taken as zero.
void finishMode2Form1(uint8_t* sector) { regenerateSector(sector, sectorMode2Form1); }

}  // namespace kestrum::e2e
