// The sector arithmetic checked against independent formulations: a bit-by-bit CRC for the
// EDC, and the Reed-Solomon syndromes of the ECMA-130 P and Q codewords in 16-bit words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/SectorFixtures.h"
#include "codec/EcmSector.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

// Works bit by bit and without a table, so it shares nothing with the table code it checks. The
// register starts at zero and is not inverted at the end, so empty or all-zero input gives 0.
uint32_t bitwiseEdc(const uint8_t* data, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xD8018001u : crc >> 1;
  }
  return crc;
}

// Each byte is widened before the shift, because a top byte of 0x80 or more would otherwise be
// shifted into the sign bit of an int.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Shift-and-add multiplication in GF(256). x is reduced as soon as it reaches bit 8, so it stays a
// byte: for 0x80 times 2 it becomes 0x100, then 0x1D, which is the result.
uint8_t gfMul(uint8_t a, uint8_t b) {
  unsigned r = 0, x = a;
  for (; b; b >>= 1) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= 0x11D;
  }
  return static_cast<uint8_t>(r);
}

// Both syndromes of a codeword c[0..n-1] are zero: sum c_k = 0 and sum c_k a^(n-1-k) = 0.
bool isCodeword(const std::vector<uint8_t>& c) {
  uint8_t s0 = 0, s1 = 0;
  for (uint8_t v : c) {
    s0 ^= v;
    // Horner's rule: doubling before each byte leaves the first byte with the highest power and
    // the last with 1, so the order of c matters. {1, 3, 2} passes: s1 goes 1, 1, 0.
    s1 = static_cast<uint8_t>(gfMul(s1, 2) ^ v);
  }
  return s0 == 0 && s1 == 0;
}

// v: the 2340 bytes from sector byte 12 on, seen as 1170 16-bit words (LSB, MSB).
// P: 43 columns of 26 words; Q: 26 diagonals of 45 words.
::testing::AssertionResult parityHolds(const uint8_t* v) {
  auto byteOf = [&](uint32_t word, uint32_t half) { return v[2 * word + half]; };
  for (uint32_t half = 0; half < 2; ++half) {
    for (uint32_t col = 0; col < 43; ++col) {
      std::vector<uint8_t> c;
      // Column 0 takes words 0, 43, up to 1075. The last two words of a column are its parity.
      for (uint32_t k = 0; k < 26; ++k) c.push_back(byteOf(43 * k + col, half));
      if (!isCodeword(c)) return ::testing::AssertionFailure() << "P column " << col << " half " << half;
    }
    for (uint32_t diag = 0; diag < 26; ++diag) {
      std::vector<uint8_t> c;
      // A step of 44 goes one row down and one column right. The modulo wraps it inside the 1118
      // words of data and P parity, so Q covers P as well: diagonal 1 reaches word 1143 at k = 25
      // and reads word 25.
      for (uint32_t k = 0; k < 43; ++k) c.push_back(byteOf((43 * diag + 44 * k) % 1118, half));
      c.push_back(byteOf(1118 + diag, half));
      c.push_back(byteOf(1144 + diag, half));
      if (!isCodeword(c)) return ::testing::AssertionFailure() << "Q diagonal " << diag << " half " << half;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(EcmTables, GaloisTablesMultiplyAndDivide) {
  const EcmTables& t = ecmTables();
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(t.forward[i], gfMul(static_cast<uint8_t>(i), 2)) << i;
    EXPECT_EQ(gfMul(t.backward[i], 3), i) << i;  // backward divides by x + 1
  }
}

TEST(EcmEdc, MatchesBitwiseCrcAndContinues) {
  const std::string abc = "abc";
  EXPECT_EQ(computeEdc(0, reinterpret_cast<const uint8_t*>(abc.data()), 3), 0x911614F3u);
  const Bytes data = noise(5000, 7);
  EXPECT_EQ(computeEdc(0, data.data(), 5000), bitwiseEdc(data.data(), 5000));
  // The first argument is the EDC so far, so a buffer may be summed in pieces.
  EXPECT_EQ(computeEdc(computeEdc(0, data.data(), 1234), data.data() + 1234, 5000 - 1234),
            computeEdc(0, data.data(), 5000));
  EXPECT_EQ(computeEdc(0, data.data(), 0), 0u);
}

TEST(EcmRegenerate, Mode1FieldsAreValid) {
  const Bytes s = mode1Sector(16, 1);
  EXPECT_EQ(le32(&s[2064]), bitwiseEdc(s.data(), 2064));
  for (int i = 2068; i < 2076; ++i) EXPECT_EQ(s[i], 0) << i;
  // Parity starts at byte 12, so it also covers the EDC and the zero bytes checked above.
  EXPECT_TRUE(parityHolds(&s[12]));
}

TEST(EcmRegenerate, Mode2Form1CountsHeaderAsZero) {
  Bytes s = mode2Sector(16, 2, false);
  EXPECT_EQ(le32(&s[2072]), bitwiseEdc(&s[16], 2056));
  EXPECT_EQ(s[15], 2);  // the header is left as it was
  // Parity was computed over a zero header, so the real one must be cleared before the check, and
  // only after its mode byte has been tested.
  std::memset(&s[12], 0, 4);
  EXPECT_TRUE(parityHolds(&s[12]));
}

TEST(EcmRegenerate, Mode2Form2HasOnlyEdc) {
  const Bytes s = mode2Sector(16, 3, true);
  EXPECT_EQ(le32(&s[2348]), bitwiseEdc(&s[16], 2332));
  // Form 2 has no parity: nothing but the EDC is rewritten.
  Bytes raw = noise(2352, 3);
  Bytes again = raw;
  regenerateSector(again.data(), sectorMode2Form2);
  // The last four bytes are left out, since the EDC is written there.
  EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + 2348, again.begin()));
}

TEST(EcmDetect, TypesAndTieBreaks) {
  const Bytes m1 = mode1Sector(100, 4);
  const Bytes f1 = mode2Sector(100, 5, false);
  const Bytes f2 = mode2Sector(100, 6, true);
  Bytes m1BadEdc = m1;
  m1BadEdc[2065] ^= 1;
  Bytes m1BadP = m1;
  m1BadP[2100] ^= 0x40;
  Bytes m1BadQ = m1;
  // The last Q byte lies outside every P column, so only the Q check can refuse this sector.
  m1BadQ[2351] ^= 0x01;
  Bytes m1BadReserved = m1;
  m1BadReserved[2070] = 1;
  Bytes f1BadQ = f1;
  f1BadQ[2300] ^= 0x10;  // Form 1 parity fails, but the bytes before still pass as nothing else
  Bytes f2ZeroEdc = f2;
  std::memset(&f2ZeroEdc[2348], 0, 4);
  Bytes f1Damaged = f1;
  f1Damaged[500] ^= 0xFF;
  // The EDC and parity of zeros are zero, so both Mode 2 forms fit and the expected result fixes
  // which one wins.
  const Bytes zeros(2352, 0);

  struct Case {
    const char* name;
    // Points into the buffers above, which must outlive the table. Mode 2 items start at sector
    // byte 16, past sync and header.
    const uint8_t* at;
    bool mode1Possible;
    SectorType expected;
  } cases[] = {
      {"mode 1", m1.data(), true, sectorMode1},
      {"mode 1 without room", m1.data(), false, sectorLiteral},
      {"mode 1 bad EDC", m1BadEdc.data(), true, sectorLiteral},
      {"mode 1 bad P", m1BadP.data(), true, sectorLiteral},
      {"mode 1 bad Q", m1BadQ.data(), true, sectorLiteral},
      {"mode 1 nonzero reserved", m1BadReserved.data(), true, sectorLiteral},
      {"form 1 item", f1.data() + 16, true, sectorMode2Form1},
      {"form 1 item, Q damaged", f1BadQ.data() + 16, true, sectorLiteral},
      {"form 1 data damaged", f1Damaged.data() + 16, true, sectorLiteral},
      {"form 2 item", f2.data() + 16, false, sectorMode2Form2},
      {"form 2 with zero EDC", f2ZeroEdc.data() + 16, true, sectorLiteral},
      {"raw mode 2 sector start", f1.data(), true, sectorLiteral},
      {"zeros pass as form 1", zeros.data(), true, sectorMode2Form1},
  };
  for (const auto& c : cases) EXPECT_EQ(detectSectorType(c.at, c.mode1Possible), c.expected) << c.name;
}
