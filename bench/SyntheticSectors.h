#pragma once
// Made-up sector contents shared by the ECM benchmarks (bench_codec) and the comparison
// with the standalone ECM tool (bench_ecm_file), so that both measure the same data.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "codec/Ecm.h"
#include "codec/EcmSector.h"

namespace kestrum::bench {

using Bytes = std::vector<uint8_t>;

inline Bytes noise(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (auto& v : b) v = static_cast<uint8_t>(rng() >> 24);
  return b;
}

inline void syncHeader(uint8_t* s, uint32_t lba, uint8_t mode) {
  std::memset(s, 0xFF, 12);
  s[0] = s[11] = 0;
  s[12] = static_cast<uint8_t>(lba >> 16);
  s[13] = static_cast<uint8_t>(lba >> 8);
  s[14] = static_cast<uint8_t>(lba);
  s[15] = mode;
}

enum Content { mode1, mode2Form1, audio, silence, periodic };

inline Bytes block(Content c, uint32_t sectors) {
  Bytes b;
  switch (c) {
    case mode1:
    case mode2Form1:
      b = noise(sectors * 2352, 1);
      for (uint32_t i = 0; i < sectors; ++i) {
        uint8_t* s = &b[i * 2352];
        syncHeader(s, i, c == mode1 ? 1 : 2);
        if (c == mode2Form1) std::memcpy(s + 20, s + 16, 4);
        regenerateSector(s, c == mode1 ? sectorMode1 : sectorMode2Form1);
      }
      break;
    case audio:  // a sine-like tone: never four equal bytes in a row
      b.resize(sectors * 2352);
      for (size_t i = 0; i < b.size() / 2; ++i) {
        const int16_t v = static_cast<int16_t>(((i * 2654435761u) >> 16) & 0x7FFF);
        b[2 * i] = static_cast<uint8_t>(v);
        b[2 * i + 1] = static_cast<uint8_t>(v >> 8);
      }
      break;
    case silence:
      b.assign(sectors * 2352, 0);
      break;
    case periodic:  // four-byte period: every position passes the subheader comparison
      b.resize(sectors * 2352);
      for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(1 + i % 4);
      break;
  }
  return b;
}

}  // namespace kestrum::bench
