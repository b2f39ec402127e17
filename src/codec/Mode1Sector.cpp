/*
 * Writes sync, header and data before regenerateSector, because a Mode 1 EDC covers all three.
 */
#include "codec/Mode1Sector.h"

#include <cstring>

#include "base/CDTime.h"
#include "codec/EcmSector.h"

namespace kestrum {

void buildMode1Sector(uint32_t absoluteFrame, const uint8_t* data, uint8_t* sector) {
  sector[0] = 0;
  std::memset(sector + 1, 0xFF, 10);
  sector[11] = 0;
  // Frame 150 gives 00:02:00: 150 / 4500 is 0, 150 / 75 % 60 is 2, 150 % 75 is 0.
  sector[12] = toBCD(static_cast<uint8_t>(absoluteFrame / (75 * 60)));
  sector[13] = toBCD(static_cast<uint8_t>(absoluteFrame / 75 % 60));
  sector[14] = toBCD(static_cast<uint8_t>(absoluteFrame % 75));
  sector[15] = 1;
  std::memcpy(sector + kMode1DataOffset, data, kMode1DataSize);
  regenerateSector(sector, sectorMode1);
}

}  // namespace kestrum
