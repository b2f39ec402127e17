#include "tool/SectorChecks.h"

#include <cstring>

#include "base/ByteOrder.h"
#include "codec/EcmSector.h"

namespace kestrum {

namespace {

constexpr uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// P parity over bytes 12..2075 at 2076, Q over 12..2247 at 2248 (the P parity included),
// computed eight columns at a time.
bool parityMatches(const uint8_t* sector) {
  uint8_t parity[172];
  computePParity(sector + 12, parity);
  if (std::memcmp(parity, sector + 2076, 172) != 0) return false;
  computeQParity(sector + 12, parity);
  return std::memcmp(parity, sector + 2248, 104) == 0;
}

}  // namespace

SectorCheck checkDataSector(const uint8_t* sector) {
  if (std::memcmp(sector, kSync, sizeof kSync) != 0) return SectorCheck::notChecked;
  const uint8_t mode = sector[15];
  if (mode == 1) {
    if (computeEdc(0, sector, 2064) != le32(sector + 2064)) return SectorCheck::edcMismatch;
    return parityMatches(sector) ? SectorCheck::sound : SectorCheck::eccMismatch;
  }
  if (mode != 2) return SectorCheck::notChecked;
  // The subheader is written twice; its submode's bit 5 tells Form 2.
  if (std::memcmp(sector + 16, sector + 20, 4) != 0 || (sector[18] & 0x20) != 0) return SectorCheck::notChecked;
  if (computeEdc(0, sector + 16, 2056) != le32(sector + 2072)) return SectorCheck::edcMismatch;
  // A Form 1 sector's parity is computed with its header as zeros.
  uint8_t copy[2352];
  std::memcpy(copy, sector, sizeof copy);
  std::memset(copy + 12, 0, 4);
  return parityMatches(copy) ? SectorCheck::sound : SectorCheck::eccMismatch;
}

}  // namespace kestrum
