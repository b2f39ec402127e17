/*
 * Tells whether a CD sector's sync field and P/Q parity can be dropped, and computes them again
 * when they were. Both functions zero the Mode 2 header first, then take P, then Q, so they agree
 * on every byte.
 */
#include "chd/ChdCdSector.h"

#include <cstring>

#include "codec/EcmSector.h"

namespace kestrum::chd {

namespace {

const uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr uint32_t kQParityOffset = 2248;

}  // namespace

bool parityRestorable(const uint8_t* sector) {
  if (std::memcmp(sector, kSync, sizeof(kSync)) != 0) return false;
  uint8_t copy[kSectorBytes];
  std::memcpy(copy, sector, kSectorBytes);
  if (copy[15] == 2) std::memset(copy + 12, 0, 4);
  uint8_t p[172], q[104];
  computePParity(copy + 12, p);
  if (std::memcmp(p, sector + kParityOffset, sizeof(p)) != 0) return false;
  // Q also covers the P bytes, and those in copy have just been shown to match.
  computeQParity(copy + 12, q);
  return std::memcmp(q, sector + kQParityOffset, sizeof(q)) == 0;
}

void restoreParity(uint8_t* sector) {
  std::memcpy(sector, kSync, sizeof(kSync));
  uint8_t header[4];
  std::memcpy(header, sector + 12, 4);
  if (sector[15] == 2) std::memset(sector + 12, 0, 4);
  computePParity(sector + 12, sector + kParityOffset);  // eight columns at a time
  computeQParity(sector + 12, sector + kQParityOffset);
  // The zeros served only the calculation; the sector keeps its own header.
  std::memcpy(sector + 12, header, 4);
}

}  // namespace kestrum::chd
