#include "codec/EcmSector.h"

#include <cstddef>
#include <cstring>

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
    for (int k = 0; k < 3; ++k) {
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
  return t;
}

inline uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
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

constexpr uint32_t kPMajor = 86, kPMinor = 24, kPMult = 2, kPInc = 86;
constexpr uint32_t kQMajor = 52, kQMinor = 43, kQMult = 86, kQInc = 88;
constexpr uint32_t kPOffset = 2076, kQOffset = 2248;  // in a 2352-byte sector

void computeSectorParity(uint8_t* sector) {
  computeEccPq(sector + 12, kPMajor, kPMinor, kPMult, kPInc, sector + kPOffset);
  computeEccPq(sector + 12, kQMajor, kQMinor, kQMult, kQInc, sector + kQOffset);
}

}  // namespace

const EcmTables& ecmTables() {
  static const EcmTables tables = buildTables();
  return tables;
}

uint32_t computeEdc(uint32_t edc, const uint8_t* data, uint32_t size) {
  const EcmTables& t = ecmTables();
  // Four bytes a step: the same value as one byte at a time, a quarter of the dependent steps.
  for (; size >= 4; size -= 4, data += 4) {
    edc ^= get32(data);
    edc = t.edcAhead[2][edc & 0xFF] ^ t.edcAhead[1][(edc >> 8) & 0xFF] ^ t.edcAhead[0][(edc >> 16) & 0xFF] ^
          t.edc[edc >> 24];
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

// Steps 3 to 8 of the recognition, with the EDCs of the windows [0, 2056) and [0, 2332);
// window(both) yields them (computing the longer one only when asked).
template <typename Window>
SectorType classify(const uint8_t* p, bool mode1, bool mode2, Window window) {
  bool form1 = mode2, form2 = mode2;
  uint32_t edc1 = 0, edc2 = 0;
  window(form2, edc1, edc2);
  if (form1 && get32(p + 2056) != edc1) form1 = false;
  if (mode1 && get32(p + 2064) != computeEdc(edc1, p + 2056, 8)) mode1 = false;
  if (form2 && get32(p + 2332) != edc2) form2 = false;

  if (mode1) {
    mode1 = checkEccPq(p + 12, kPMajor, kPMinor, kPMult, kPInc, p + kPOffset) &&
            checkEccPq(p + 12, kQMajor, kQMinor, kQMult, kQInc, p + kQOffset);
  }
  if (form1) {
    // The parity of a Form 1 item counts the four header bytes in front of it as zero.
    uint8_t vector[4 + 2232];
    std::memset(vector, 0, 4);
    std::memcpy(vector + 4, p, 2232);
    form1 = checkEccPq(vector, kPMajor, kPMinor, kPMult, kPInc, p + 2060) &&
            checkEccPq(vector, kQMajor, kQMinor, kQMult, kQInc, p + 2232);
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

void regenerateSector(uint8_t* sector, SectorType type) {
  switch (type) {
    case sectorMode1:
      put32(sector + 2064, computeEdc(0, sector, 2064));
      std::memset(sector + 2068, 0, 8);
      computeSectorParity(sector);
      break;
    case sectorMode2Form1: {
      put32(sector + 2072, computeEdc(0, sector + 16, 2056));
      uint8_t header[4];
      std::memcpy(header, sector + 12, 4);
      std::memset(sector + 12, 0, 4);
      computeSectorParity(sector);
      std::memcpy(sector + 12, header, 4);
      break;
    }
    case sectorMode2Form2:
      put32(sector + 2348, computeEdc(0, sector + 16, 2332));
      break;
    case sectorLiteral:
      break;
  }
}

}  // namespace kestrum
