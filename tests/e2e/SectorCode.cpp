#include "SectorCode.h"

#include <array>
#include <cstring>

namespace kestrum::e2e {
namespace {

struct Tables {
  std::array<uint32_t, 256> edc{};
  std::array<uint8_t, 256> forward{};   // multiplication by 2 in GF(2^8), polynomial 0x11D
  std::array<uint8_t, 256> backward{};  // division by 3
  Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t e = i;
      for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0u);
      edc[i] = e;
      const uint32_t f = (i << 1) ^ ((i & 0x80) ? 0x11Du : 0u);
      forward[i] = static_cast<uint8_t>(f);
      backward[i ^ f] = static_cast<uint8_t>(i);
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

uint32_t edcOf(const uint8_t* bytes, size_t count) {
  uint32_t edc = 0;
  for (size_t i = 0; i < count; ++i) edc = (edc >> 8) ^ tables().edc[(edc ^ bytes[i]) & 0xFF];
  return edc;
}

// One family of Reed-Solomon parity (P: 86 columns of 24, Q: 52 diagonals of 43) over the
// 2340 bytes from the header on.
void parity(const uint8_t* from, uint32_t majorCount, uint32_t minorCount, uint32_t majorMult,
            uint32_t minorInc, uint8_t* to) {
  const uint32_t size = majorCount * minorCount;
  for (uint32_t major = 0; major < majorCount; ++major) {
    uint32_t index = (major >> 1) * majorMult + (major & 1);
    uint8_t a = 0;
    uint8_t b = 0;
    for (uint32_t minor = 0; minor < minorCount; ++minor) {
      const uint8_t v = from[index];
      index += minorInc;
      if (index >= size) index -= size;
      a ^= v;
      b ^= v;
      a = tables().forward[a];
    }
    a = tables().backward[tables().forward[a] ^ b];
    to[major] = a;
    to[major + majorCount] = static_cast<uint8_t>(a ^ b);
  }
}

}  // namespace

void finishMode2Form1(uint8_t* sector) {
  const uint32_t edc = edcOf(sector + 16, 8 + 2048);
  for (int i = 0; i < 4; ++i) sector[2072 + i] = static_cast<uint8_t>(edc >> (8 * i));
  // Mode 2 parity is computed as if the header were zero.
  uint8_t header[4];
  std::memcpy(header, sector + 12, 4);
  std::memset(sector + 12, 0, 4);
  parity(sector + 12, 86, 24, 2, 86, sector + 2076);
  parity(sector + 12, 52, 43, 86, 88, sector + 2248);
  std::memcpy(sector + 12, header, 4);
}

}  // namespace kestrum::e2e
