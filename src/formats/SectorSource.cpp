#include "formats/SectorSource.h"

#include <cstring>

namespace kestrum {

void SectorSource::readSubchannel(uint32_t sector, uint8_t* out) {
  (void)sector;
  std::memset(out, 0, 96);
}

}  // namespace kestrum
