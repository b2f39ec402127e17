#include "codec/EcmSector.h"

#include <cstddef>
#include <cstring>

#include "base/ByteOrder.h"

namespace kestrum {

namespace {

EcmTables buildTables() {
  EcmTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t f = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
    t.forward[i] = static_cast<uint8_t>(f);
    t.backward[i ^ t.forward[i]] = static_cast<uint8_t>(i);
    uint32_t edc = i;
    for (int bit = 0; bit < 8; ++bit) edc = (edc >> 1) ^ ((edc & 1) ? 0xD8018001u : 0);
    t.edc[i] = edc;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t edc = t.edc[i];
    for (int k = 0; k < 7; ++k) {
      edc = (edc >> 8) ^ t.edc[edc & 0xFF];
      t.edcAhead[k][i] = edc;
    }
  }
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t edc = t.edc[i];
    for (uint32_t n = 1; n <= 2332; ++n) {
      edc = (edc >> 8) ^ t.edc[edc & 0xFF];
      if (n == 2056) t.slide2056[i] = edc;
    }
    t.slide2332[i] = edc;
  }
  // Carrying through zeros is linear: the 32 single bits first, then every byte value.
  auto skipTable = [&t](uint32_t zeros, uint32_t (&table)[4][256]) {
    uint32_t bit[32];
    for (int b = 0; b < 32; ++b) {
      uint32_t edc = 1u << b;
      for (uint32_t n = 0; n < zeros; ++n) edc = (edc >> 8) ^ t.edc[edc & 0xFF];
      bit[b] = edc;
    }
    for (int k = 0; k < 4; ++k) {
      for (uint32_t v = 0; v < 256; ++v) {
        uint32_t edc = 0;
        for (int b = 0; b < 8; ++b)
          if (v & (1u << b)) edc ^= bit[8 * k + b];
        table[k][v] = edc;
      }
    }
  };
  skipTable(2352, t.skip2352);
  skipTable(2336, t.skip2336);
  for (uint32_t i = 0; i < 43; ++i)
    for (uint32_t k = 0; k < 26; ++k) t.qPair[i][k] = static_cast<uint16_t>((86 * k + 88 * i) % 2236);
  return t;
}

// One parity pair (a, a ^ b) for the given major index.
inline void parityPair(const EcmTables& t, const uint8_t* vector, uint32_t major, uint32_t minorCount,
                       uint32_t majorMult, uint32_t minorInc, uint32_t size, uint8_t& p0, uint8_t& p1) {
  uint32_t index = (major >> 1) * majorMult + (major & 1);
  uint8_t a = 0, b = 0;
  for (uint32_t minor = 0; minor < minorCount; ++minor) {
    const uint8_t v = vector[index];
    index += minorInc;
    if (index >= size) index -= size;
    a = t.forward[a ^ v];
    b ^= v;
  }
  a = t.backward[t.forward[a] ^ b];
  p0 = a;
  p1 = static_cast<uint8_t>(a ^ b);
}

// P: 86 columns of 24 bytes (step 86); Q: 52 diagonals of 43 bytes (step 88).
constexpr uint32_t kPMajor = 86, kPMinor = 24;
constexpr uint32_t kQMajor = 52, kQMinor = 43;
constexpr uint32_t kPOffset = 2076, kQOffset = 2248;  // in a 2352-byte sector

void computeSectorParity(uint8_t* sector) {
  computePParity(sector + 12, sector + kPOffset);
  computeQParity(sector + 12, sector + kQOffset);
}

// Eight GF(2^8) bytes at once: each multiplied by x, modulo the field polynomial.
inline uint64_t timesX(uint64_t x) {
  const uint64_t high = (x & 0x8080808080808080ull) >> 7;
  return ((x & 0x7F7F7F7F7F7F7F7Full) << 1) ^ (high * 0x1D);
}

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// a = B[F[a] ^ b] for each column, then the pair (a, a ^ b).
template <size_t Words>
void finishParity(const EcmTables& t, const uint64_t (&a)[Words], const uint64_t (&b)[Words], uint32_t majorCount,
                  uint8_t* parity) {
  uint8_t aBytes[Words * 8], bBytes[Words * 8];
  std::memcpy(aBytes, a, sizeof aBytes);
  std::memcpy(bBytes, b, sizeof bBytes);
  for (uint32_t j = 0; j < majorCount; ++j) {
    const uint8_t p = t.backward[t.forward[aBytes[j]] ^ bBytes[j]];
    parity[j] = p;
    parity[j + majorCount] = static_cast<uint8_t>(p ^ bBytes[j]);
  }
}

}  // namespace

void computePParity(const uint8_t* vector, uint8_t* parity) {
  // Column j takes bytes j, j + 86, j + 172, ...: minor step i is the row of 86 bytes at 86 i.
  // The last word of a row reaches two bytes into the next (at most to byte 2065 of the
  // vector, inside the sector), which only feeds the two unused columns 86 and 87.
  uint64_t a[11] = {}, b[11] = {};
  for (uint32_t i = 0; i < kPMinor; ++i) {
    const uint8_t* row = vector + kPMajor * i;
    for (int w = 0; w < 11; ++w) {
      const uint64_t x = load64(row + 8 * w);
      a[w] = timesX(a[w] ^ x);
      b[w] ^= x;
    }
  }
  finishParity(ecmTables(), a, b, kPMajor, parity);
}

void computeQParity(const uint8_t* vector, uint8_t* parity) {
  // Columns 2k and 2k + 1 take the byte pair at (86 k + 88 i) mod 2236 at minor step i;
  // the pairs of a step are gathered into one row of 52 bytes.
  const EcmTables& t = ecmTables();
  uint64_t a[7] = {}, b[7] = {};
  uint8_t row[56] = {};
  for (uint32_t i = 0; i < kQMinor; ++i) {
    for (uint32_t k = 0; k < 26; ++k) std::memcpy(row + 2 * k, vector + t.qPair[i][k], 2);
    for (int w = 0; w < 7; ++w) {
      const uint64_t x = load64(row + 8 * w);
      a[w] = timesX(a[w] ^ x);
      b[w] ^= x;
    }
  }
  finishParity(t, a, b, kQMajor, parity);
}

uint32_t edcSkip2352(uint32_t edc) {
  const EcmTables& t = ecmTables();
  return t.skip2352[0][edc & 0xFF] ^ t.skip2352[1][(edc >> 8) & 0xFF] ^ t.skip2352[2][(edc >> 16) & 0xFF] ^
         t.skip2352[3][edc >> 24];
}

uint32_t edcSkip2336(uint32_t edc) {
  const EcmTables& t = ecmTables();
  return t.skip2336[0][edc & 0xFF] ^ t.skip2336[1][(edc >> 8) & 0xFF] ^ t.skip2336[2][(edc >> 16) & 0xFF] ^
         t.skip2336[3][edc >> 24];
}

const EcmTables& ecmTables() {
  static const EcmTables tables = buildTables();
  return tables;
}

uint32_t computeEdc(uint32_t edc, const uint8_t* data, uint32_t size) {
  const EcmTables& t = ecmTables();
  // Eight bytes a step: the same value as one byte at a time, an eighth of the dependent steps.
  for (; size >= 8; size -= 8, data += 8) {
    const uint32_t low = le32(data) ^ edc;
    const uint32_t high = le32(data + 4);
    edc = t.edcAhead[6][low & 0xFF] ^ t.edcAhead[5][(low >> 8) & 0xFF] ^ t.edcAhead[4][(low >> 16) & 0xFF] ^
          t.edcAhead[3][low >> 24] ^ t.edcAhead[2][high & 0xFF] ^ t.edcAhead[1][(high >> 8) & 0xFF] ^
          t.edcAhead[0][(high >> 16) & 0xFF] ^ t.edc[high >> 24];
  }
  for (; size != 0; --size, ++data) edc = (edc >> 8) ^ t.edc[(edc ^ *data) & 0xFF];
  return edc;
}

void computeEccPq(const uint8_t* vector, uint32_t majorCount, uint32_t minorCount, uint32_t majorMult,
                  uint32_t minorInc, uint8_t* parity) {
  const EcmTables& t = ecmTables();
  const uint32_t size = majorCount * minorCount;
  for (uint32_t major = 0; major < majorCount; ++major)
    parityPair(t, vector, major, minorCount, majorMult, minorInc, size, parity[major], parity[major + majorCount]);
}

bool checkEccPq(const uint8_t* vector, uint32_t majorCount, uint32_t minorCount, uint32_t majorMult,
                uint32_t minorInc, const uint8_t* parity) {
  const EcmTables& t = ecmTables();
  const uint32_t size = majorCount * minorCount;
  for (uint32_t major = 0; major < majorCount; ++major) {
    uint8_t p0, p1;
    parityPair(t, vector, major, minorCount, majorMult, minorInc, size, p0, p1);
    if (p0 != parity[major] || p1 != parity[major + majorCount]) return false;
  }
  return true;
}

namespace {

bool mode1Header(const uint8_t* p) {
  if (p[0] != 0x00 || p[11] != 0x00 || p[15] != 0x01) return false;
  for (int i = 1; i <= 10; ++i)
    if (p[i] != 0xFF) return false;
  for (int i = 2068; i <= 2075; ++i)
    if (p[i] != 0x00) return false;
  return true;
}

// P parity (stored at pq) and Q parity (at pq + 172) of the vector match.
bool parityMatches(const uint8_t* vector, const uint8_t* pq) {
  uint8_t p[2 * kPMajor], q[2 * kQMajor];
  computePParity(vector, p);
  if (std::memcmp(p, pq, sizeof p) != 0) return false;
  computeQParity(vector, q);
  return std::memcmp(q, pq + sizeof p, sizeof q) == 0;
}

// Steps 3 to 8 of the recognition, with the EDCs of the windows [0, 2056) and [0, 2332);
// window(both) yields them (computing the longer one only when asked).
template <typename Window>
SectorType classify(const uint8_t* p, bool mode1, bool mode2, Window window) {
  bool form1 = mode2, form2 = mode2;
  uint32_t edc1 = 0, edc2 = 0;
  window(form2, edc1, edc2);
  if (form1 && le32(p + 2056) != edc1) form1 = false;
  if (mode1 && le32(p + 2064) != computeEdc(edc1, p + 2056, 8)) mode1 = false;
  if (form2 && le32(p + 2332) != edc2) form2 = false;

  if (mode1) mode1 = parityMatches(p + 12, p + kPOffset);
  if (form1) {
    // The parity of a Form 1 item counts the four header bytes in front of it as zero.
    uint8_t vector[4 + 2232];
    std::memset(vector, 0, 4);
    std::memcpy(vector + 4, p, 2232);
    form1 = parityMatches(vector, p + 2060);
  }

  if (mode1) return sectorMode1;
  if (form1) return sectorMode2Form1;
  if (form2) return sectorMode2Form2;
  return sectorLiteral;
}

// Sliding is cheaper than computing afresh up to about this distance.
constexpr ptrdiff_t kMaxSlide = 1024;

}  // namespace

SectorType detectSectorType(const uint8_t* p, bool mode1Possible) {
  const bool mode1 = mode1Possible && mode1Header(p);
  const bool mode2 = std::memcmp(p, p + 4, 4) == 0;
  if (!mode1 && !mode2) return sectorLiteral;
  return classify(p, mode1, mode2, [p](bool needForm2, uint32_t& edc1, uint32_t& edc2) {
    edc1 = computeEdc(0, p, 2056);
    if (needForm2) edc2 = computeEdc(edc1, p + 2056, 276);
  });
}

SectorType detectSectorType(const uint8_t* p, bool mode1Possible, SlidingEdc& edc) {
  const bool mode1 = mode1Possible && mode1Header(p);
  const bool mode2 = std::memcmp(p, p + 4, 4) == 0;
  if (!mode1 && !mode2) return sectorLiteral;
  if (!mode2) {
    // A Mode 1 candidate alone: one short EDC, and the windows stay where they are.
    return classify(p, mode1, false, [p](bool, uint32_t& edc1, uint32_t&) { edc1 = computeEdc(0, p, 2056); });
  }
  edc.moveTo(p);
  return classify(p, mode1, mode2, [&edc](bool, uint32_t& edc1, uint32_t& edc2) {
    edc1 = edc.form1();
    edc2 = edc.form2();
  });
}

void SlidingEdc::moveTo(const uint8_t* p) {
  if (at_ != nullptr && p >= at_ && p - at_ <= kMaxSlide) {
    const EcmTables& t = ecmTables();
    for (; at_ < p; ++at_) {
      // Take the byte after each window in, and the byte leading it out.
      form1_ = ((form1_ >> 8) ^ t.edc[(form1_ ^ at_[2056]) & 0xFF]) ^ t.slide2056[at_[0]];
      form2_ = ((form2_ >> 8) ^ t.edc[(form2_ ^ at_[2332]) & 0xFF]) ^ t.slide2332[at_[0]];
    }
    return;
  }
  at_ = p;
  form1_ = computeEdc(0, p, 2056);
  form2_ = computeEdc(form1_, p + 2056, 276);
}

void regenerateSector(uint8_t* sector, SectorType type) { regenerateItem(sector, type); }

uint32_t regenerateItem(uint8_t* sector, SectorType type) {
  switch (type) {
    case sectorMode1: {
      const uint32_t edc = computeEdc(0, sector, 2064);
      putLe32(sector + 2064, edc);
      std::memset(sector + 2068, 0, 8);
      computeSectorParity(sector);
      return computeEdc(edc, sector + 2064, 2352 - 2064);
    }
    case sectorMode2Form1: {
      const uint32_t edc = computeEdc(0, sector + 16, 2056);
      putLe32(sector + 2072, edc);
      uint8_t header[4];
      std::memcpy(header, sector + 12, 4);
      std::memset(sector + 12, 0, 4);
      computeSectorParity(sector);
      std::memcpy(sector + 12, header, 4);
      return computeEdc(edc, sector + 2072, 2352 - 2072);
    }
    case sectorMode2Form2: {
      const uint32_t edc = computeEdc(0, sector + 16, 2332);
      putLe32(sector + 2348, edc);
      return computeEdc(edc, sector + 2348, 4);
    }
    case sectorLiteral:
      break;
  }
  return 0;
}

}  // namespace kestrum
