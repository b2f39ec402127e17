#pragma once
// A PlayStation-like track made up on the spot, for demonstrations and benchmarks: Mode 2
// Form 1 data sectors (with valid EDC and ECC), Form 2 streaming sectors and CD audio, in
// proportions and with contents close to a real disc's. The same count gives the same bytes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "codec/EcmSector.h"
#include "base/CDTime.h"

namespace kestrum::sample {

inline void writeHeader(uint8_t* sector, uint32_t index, uint8_t submode) {
  std::memset(sector, 0xFF, 12);
  sector[0] = sector[11] = 0x00;
  const CDTime time = CDTime::fromFrames(kLeadInFrames + index);
  sector[12] = toBCD(time.getMinute());
  sector[13] = toBCD(time.getSecond());
  sector[14] = toBCD(time.getFrame());
  sector[15] = 0x02;
  const uint8_t subheader[4] = {0x01, 0x00, submode, 0x00};
  std::memcpy(sector + 16, subheader, 4);
  std::memcpy(sector + 20, subheader, 4);
}

// count sectors: a data area of Form 1 sectors (structured tables, text and packed
// graphics), then Form 2 streams (noise-like, as compressed video and XA audio are), then
// CD audio tracks (tones with noise); about 60, 25 and 15 percent.
inline std::vector<uint8_t> makeTrack(uint32_t count) {
  std::vector<uint8_t> track(size_t{count} * kSectorSize);
  std::mt19937 random(2352);
  const uint32_t form1End = count * 60 / 100;
  const uint32_t form2End = count * 85 / 100;
  double phase = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* sector = track.data() + size_t{i} * kSectorSize;
    if (i < form1End) {
      writeHeader(sector, i, 0x08);
      uint8_t* data = sector + 24;
      switch ((i / 16) % 4) {
        case 0:  // tables of small records
          for (uint32_t b = 0; b < 2048; b += 16) {
            const uint32_t v = random() % 4096;
            for (uint32_t k = 0; k < 16; ++k) data[b + k] = static_cast<uint8_t>(k < 4 ? v >> (k * 3) : (k * i) & 0x0F);
          }
          break;
        case 1:  // text
          for (uint32_t b = 0; b < 2048; ++b) data[b] = static_cast<uint8_t>("etaoin shrdlu\n"[random() % 14]);
          break;
        case 2:  // packed graphics: high entropy
          for (uint32_t b = 0; b < 2048; ++b) data[b] = static_cast<uint8_t>(random());
          break;
        default:  // padding at the end of files
          std::memset(data, 0, 2048);
          break;
      }
      regenerateSector(sector, sectorMode2Form1);
    } else if (i < form2End) {
      writeHeader(sector, i, 0x64);
      for (uint32_t b = 24; b < 24 + 2324; ++b) sector[b] = static_cast<uint8_t>(random());
      regenerateSector(sector, sectorMode2Form2);
    } else {
      for (uint32_t n = 0; n < 588; ++n) {
        phase += 2 * M_PI * 440.0 / 44100.0;
        const double noise = static_cast<double>(static_cast<int>(random() % 2001) - 1000);
        const auto left = static_cast<int16_t>(9000 * std::sin(phase) + 3000 * std::sin(phase * 1.5) + noise);
        const auto right = static_cast<int16_t>(9000 * std::sin(phase * 1.01) + noise);
        sector[n * 4 + 0] = static_cast<uint8_t>(left & 0xFF);
        sector[n * 4 + 1] = static_cast<uint8_t>((left >> 8) & 0xFF);
        sector[n * 4 + 2] = static_cast<uint8_t>(right & 0xFF);
        sector[n * 4 + 3] = static_cast<uint8_t>((right >> 8) & 0xFF);
      }
    }
  }
  return track;
}

}  // namespace kestrum::sample
