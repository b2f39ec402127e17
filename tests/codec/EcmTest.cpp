// The ECM stream: exact bytes for small inputs, record structure for each sector type,
// byte-for-byte round trips, and every way a stream can be broken.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/SectorFixtures.h"
#include "codec/Ecm.h"
#include "codec/EcmSector.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

Bytes encode(const Bytes& in) {
  Bytes out(in.size() + in.size() / 64 + 64);
  uint32_t size = static_cast<uint32_t>(out.size());
  EXPECT_EQ(EcmEncode(static_cast<uint32_t>(in.size()), out.data(), size, in.data()), 0);
  out.resize(size);
  return out;
}

// Decodes with room to spare; returns the result code and the bytes decoded.
int decode(const Bytes& stream, Bytes& out) {
  out.assign(stream.size() * 2 + 4096, 0);
  uint32_t size = static_cast<uint32_t>(out.size());
  const int rc = EcmDecode(static_cast<uint32_t>(stream.size()), out.data(), size, stream.data());
  out.resize(size);
  return rc;
}

void expectRoundTrip(const Bytes& in) {
  Bytes back;
  ASSERT_EQ(decode(encode(in), back), 0);
  ASSERT_EQ(back.size(), in.size());
  EXPECT_TRUE(back == in);
}

Bytes bytesOf(std::initializer_list<int> list) {
  Bytes b;
  for (int v : list) b.push_back(static_cast<uint8_t>(v));
  return b;
}

const Bytes kEndMarker = bytesOf({0xFC, 0xFF, 0xFF, 0xFF, 0x3F});

Bytes checksumBytes(const Bytes& in) {
  const uint32_t edc = computeEdc(0, in.data(), static_cast<uint32_t>(in.size()));
  return bytesOf({int(edc & 0xFF), int(edc >> 8 & 0xFF), int(edc >> 16 & 0xFF), int(edc >> 24)});
}

// A block with every kind of content: Mode 1 sectors, raw Mode 2 sectors of both forms,
// audio, silence and a ragged tail.
Bytes mixedBlock() {
  Bytes b;
  for (uint32_t i = 0; i < 3; ++i) append(b, mode1Sector(i, 10 + i));
  append(b, mode2Sector(3, 20, false));
  append(b, mode2Sector(4, 21, true));
  append(b, noise(2352 * 2, 22));
  append(b, Bytes(3000, 0));
  append(b, mode1Sector(9, 23));
  append(b, noise(100, 24));
  return b;
}

}  // namespace

TEST(EcmEncode, ExactStreamsOfSmallInputs) {
  EXPECT_EQ(encode({}), bytesOf({0x45, 0x43, 0x4D, 0x00, 0xFC, 0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0}));
  const Bytes abc = {'a', 'b', 'c'};
  EXPECT_EQ(encode(abc), bytesOf({0x45, 0x43, 0x4D, 0x00, 0x08, 0x61, 0x62, 0x63, 0xFC, 0xFF, 0xFF, 0xFF, 0x3F, 0xF3,
                                  0x14, 0x16, 0x91}));
  expectRoundTrip({});
  expectRoundTrip(abc);
}

TEST(EcmEncode, RecordHeaderLengths) {
  // A literal run of noise is one record; its header encodes count - 1 in 5 + 7k bits.
  struct Case {
    uint32_t count;
    Bytes header;
  } cases[] = {
      {1, bytesOf({0x00})},
      {32, bytesOf({0x7C})},
      {33, bytesOf({0x80, 0x01})},
      {4096, bytesOf({0xFC, 0x7F})},
      {4097, bytesOf({0x80, 0x80, 0x01})},
      {235200, bytesOf({0xFC, 0xB5, 0x39})},
  };
  for (const auto& c : cases) {
    const Bytes in = noise(c.count, c.count);
    const Bytes s = encode(in);
    ASSERT_EQ(s.size(), 4 + c.header.size() + c.count + 9) << c.count;
    EXPECT_TRUE(std::equal(c.header.begin(), c.header.end(), s.begin() + 4)) << c.count;
    expectRoundTrip(in);
  }
}

TEST(EcmEncode, Mode1SectorsBecomeOneRecord) {
  const Bytes one = mode1Sector(0, 1);
  const Bytes s = encode(one);
  ASSERT_EQ(s.size(), 2065u);
  EXPECT_EQ(s[4], 0x01);
  EXPECT_TRUE(std::equal(one.begin() + 12, one.begin() + 15, s.begin() + 5));
  EXPECT_TRUE(std::equal(one.begin() + 16, one.begin() + 2064, s.begin() + 8));
  expectRoundTrip(one);

  Bytes hundred;
  for (uint32_t i = 0; i < 100; ++i) append(hundred, mode1Sector(i, i));
  const Bytes h = encode(hundred);
  EXPECT_EQ(h.size(), 4 + 2u /* n = 99 */ + 100 * 2051 + 9);
  EXPECT_EQ(h[4], 0x80 | (99 & 31) << 2 | 1);
  EXPECT_EQ(h[5], 99 >> 5);
  expectRoundTrip(hundred);
}

TEST(EcmEncode, Mode2SectorsSplitIntoHeaderAndItem) {
  for (bool form2 : {false, true}) {
    const Bytes raw = mode2Sector(7, 5, form2);
    const Bytes s = encode(raw);
    const uint32_t payload = form2 ? 2328 : 2052;
    ASSERT_EQ(s.size(), 4 + 1 + 16 + 1 + payload + 9) << form2;
    EXPECT_EQ(s[4], 0x3C);
    EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + 16, s.begin() + 5));
    EXPECT_EQ(s[21], form2 ? 0x03 : 0x02);
    EXPECT_TRUE(std::equal(raw.begin() + 20, raw.begin() + 20 + payload, s.begin() + 22));
    expectRoundTrip(raw);
  }
}

TEST(EcmEncode, ZerosAreAForm1ItemAndATail) {
  const Bytes zeros(2352, 0);
  Bytes expected = bytesOf({0x45, 0x43, 0x4D, 0x00, 0x02});
  append(expected, Bytes(2052, 0));
  expected.push_back(0x3C);
  append(expected, Bytes(16, 0));
  append(expected, kEndMarker);
  append(expected, Bytes(4, 0));
  EXPECT_EQ(encode(zeros), expected);
  expectRoundTrip(zeros);
}

TEST(EcmEncode, DamagedSectorsStayLiteralAndRoundTrip) {
  Bytes badEdc = mode1Sector(0, 3);
  badEdc[2066] ^= 0x80;
  Bytes badParity = mode1Sector(0, 3);
  badParity[2200] ^= 0x01;
  Bytes form2ZeroEdc = mode2Sector(0, 4, true);
  std::memset(&form2ZeroEdc[2348], 0, 4);
  for (const Bytes* b : {&badEdc, &badParity, &form2ZeroEdc}) {
    const Bytes s = encode(*b);
    EXPECT_EQ(s[4] & 3, 0);
    EXPECT_EQ(s.size(), 4 + 2 + b->size() + 9);  // one literal record of the whole sector
    expectRoundTrip(*b);
  }
}

TEST(EcmEncode, SectorsRightAfterRunsOfRepeatedBytes) {
  // Inside such runs every position passes the subheader comparison, so the window EDCs are
  // asked for at consecutive positions, up to the sector that ends the run.
  struct Case {
    const char* name;
    Bytes sector;
    uint32_t literalTail;  // bytes of the sector that are stored literally (Mode 2 sync and header)
    int type;
  } sectors[] = {
      {"mode 1", mode1Sector(5, 31), 0, 1},
      {"form 1", mode2Sector(5, 32, false), 16, 2},
      {"form 2", mode2Sector(5, 33, true), 16, 3},
  };
  for (uint32_t runLength : {1u, 5u, 1023u, 1025u, 3000u}) {
    for (uint8_t period : {1, 2, 4}) {
      for (const auto& c : sectors) {
        SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(runLength) + " bytes of period " +
                     std::to_string(period));
        Bytes block;
        for (uint32_t i = 0; i < runLength; ++i) block.push_back(static_cast<uint8_t>(0x40 + i % period));
        append(block, c.sector);
        append(block, Bytes(40, 0x77));
        const Bytes s = encode(block);
        // One literal record (run and Mode 2 header), then the sector as a record of count 1.
        const uint32_t literal = runLength + c.literalTail;
        const size_t headerSize = literal > 32 ? (literal - 1 >= 4096 ? 3 : 2) : 1;
        ASSERT_GT(s.size(), 4 + headerSize + literal);
        EXPECT_EQ(s[4] & 3, 0);
        EXPECT_EQ(s[4 + headerSize + literal], c.type);
        expectRoundTrip(block);
      }
    }
  }
}

TEST(EcmEncode, MixedBlockRoundTrips) {
  const Bytes block = mixedBlock();
  const Bytes s = encode(block);
  EXPECT_EQ(s[4], (2 << 2) | 1);  // three Mode 1 sectors in one record
  EXPECT_LT(s.size(), block.size());
  EXPECT_TRUE(std::equal(s.end() - 4, s.end(), checksumBytes(block).begin()));
  expectRoundTrip(block);
}

TEST(EcmEncode, StreamThatDoesNotFitFails) {
  const Bytes block = mixedBlock();
  const Bytes full = encode(block);
  for (uint32_t capacity : {uint32_t(0), uint32_t(3), uint32_t(full.size() / 2), uint32_t(full.size() - 1)}) {
    Bytes out(full.size() + 16, 0xAB);
    uint32_t size = capacity;
    EXPECT_NE(EcmEncode(static_cast<uint32_t>(block.size()), out.data(), size, block.data()), 0) << capacity;
    EXPECT_LE(size, capacity);
    for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB) << "written at " << i;
  }
  Bytes exact(full.size());
  uint32_t size = static_cast<uint32_t>(exact.size());
  EXPECT_EQ(EcmEncode(static_cast<uint32_t>(block.size()), exact.data(), size, block.data()), 0);
  EXPECT_EQ(exact, full);
}

TEST(EcmDecode, EveryTruncationFails) {
  Bytes block = mode1Sector(0, 8);
  append(block, noise(40, 9));
  const Bytes s = encode(block);
  Bytes out;
  for (size_t cut = 0; cut < s.size(); ++cut)
    EXPECT_NE(decode(Bytes(s.begin(), s.begin() + cut), out), 0) << "cut at " << cut;
}

TEST(EcmDecode, EveryChangedByteFails) {
  Bytes block = {'x', 'y'};
  append(block, mode2Sector(0, 10, false));
  const Bytes s = encode(block);
  const size_t endMarker = s.size() - 9;
  Bytes out;
  for (size_t i = 0; i < s.size(); ++i) {
    for (uint8_t bit : {0x01, 0x80}) {
      // The end marker is known by its count alone; its type bits are not read.
      if (i == endMarker && bit == 0x01) continue;
      Bytes damaged = s;
      damaged[i] ^= bit;
      EXPECT_NE(decode(damaged, out), 0) << "byte " << i << " bit " << int(bit);
    }
  }
}

TEST(EcmDecode, TrailingBytesAreIgnored) {
  const Bytes block = mixedBlock();
  Bytes s = encode(block);
  append(s, noise(50, 1));
  Bytes out;
  ASSERT_EQ(decode(s, out), 0);
  EXPECT_EQ(out, block);
}

TEST(EcmDecode, MalformedHeadersFail) {
  const Bytes sig = bytesOf({0x45, 0x43, 0x4D, 0x00});
  auto stream = [&](std::initializer_list<int> rest) {
    Bytes s = sig;
    append(s, bytesOf(rest));
    return s;
  };
  struct Case {
    const char* name;
    Bytes stream;
  } cases[] = {
      {"wrong signature", bytesOf({0x45, 0x43, 0x4D, 0x01, 0xFC, 0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0})},
      {"no records", sig},
      {"count of 2^31", stream({0xFC, 0xFF, 0xFF, 0xFF, 0x1F, 0x00})},
      {"sixth header byte", stream({0xFC, 0xFF, 0xFF, 0xFF, 0xBF, 0x01, 0, 0, 0, 0})},
      {"checksum short", stream({0xFC, 0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0})},
      {"wrong checksum", stream({0xFC, 0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0, 1})},
      {"literal past the end", stream({0x08, 'a', 'b'})},
      {"mode 1 payload short", stream({0x01, 0, 2, 0})},
  };
  Bytes out;
  for (const auto& c : cases) EXPECT_NE(decode(c.stream, out), 0) << c.name;
}

TEST(EcmDecode, OutputThatDoesNotFitFails) {
  const Bytes block = mixedBlock();
  const Bytes s = encode(block);
  for (uint32_t capacity : {uint32_t(0), uint32_t(2352), uint32_t(block.size() - 1)}) {
    Bytes out(block.size() + 16, 0xAB);
    uint32_t size = capacity;
    EXPECT_NE(EcmDecode(static_cast<uint32_t>(s.size()), out.data(), size, s.data()), 0) << capacity;
    EXPECT_LE(size, capacity);
    // What was decoded so far is there, and nothing past the capacity was touched.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + size, block.begin()));
    for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB) << "written at " << i;
  }
}

TEST(EcmDecode, DamagedForm2PayloadIsNotSeenByTheChecksum) {
  // A limit of the format, kept here so that it stays known: the item's own EDC, recomputed
  // from the damaged bytes, cancels their effect on the block EDC.
  const Bytes raw = mode2Sector(0, 5, true);
  Bytes s = encode(raw);
  s[500] ^= 0x55;  // inside the type-3 payload
  Bytes out;
  ASSERT_EQ(decode(s, out), 0);
  EXPECT_EQ(out.size(), raw.size());
  EXPECT_FALSE(out == raw);
}
