/*
 * Makes raw sectors and ECM streams for tests. A sector starts as seeded noise, then gets its
 * header and, for Mode 2, its subheader; regenerateSector comes last because the computed fields
 * depend on those bytes. mixedEcmImage joins such sectors into an image, ecmOf encodes one, and
 * damagedEcmFiles spoils an encoded stream.
 */
#include "support/SectorFixtures.h"

#include <cstring>
#include <random>

#include "codec/Ecm.h"
#include "codec/EcmSector.h"
#include "base/CDTime.h"

namespace kestrum::test {

// The C++ standard fixes mt19937's output, so a seed gives the same bytes on every platform.
Bytes noise(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (auto& v : b) v = static_cast<uint8_t>(rng() >> 24);
  return b;
}

namespace {
void header(uint8_t* s, uint32_t lba, uint8_t mode) {
  std::memset(s, 0xFF, 12);
  s[0] = s[11] = 0;
  const uint32_t frame = lba + 150;
  s[12] = toBCD(static_cast<uint8_t>(frame / 4500));
  s[13] = toBCD(static_cast<uint8_t>(frame / 75 % 60));
  s[14] = toBCD(static_cast<uint8_t>(frame % 75));
  s[15] = mode;
}
}  // namespace

Bytes mode1Sector(uint32_t lba, uint32_t seed) {
  Bytes s = noise(2352, seed);
  header(s.data(), lba, 1);
  regenerateSector(s.data(), sectorMode1);
  return s;
}

Bytes mode2Sector(uint32_t lba, uint32_t seed, bool form2) {
  Bytes s = noise(2352, seed);
  header(s.data(), lba, 2);
  // Subheader: file 1, channel 0, submode data (Form 1) or form-2 bit, coding 0; twice.
  const uint8_t sub[4] = {1, 0, static_cast<uint8_t>(form2 ? 0x20 : 0x08), 0};
  std::memcpy(s.data() + 16, sub, 4);
  std::memcpy(s.data() + 20, sub, 4);
  regenerateSector(s.data(), form2 ? sectorMode2Form2 : sectorMode2Form1);
  return s;
}

void append(Bytes& to, const Bytes& what) { to.insert(to.end(), what.begin(), what.end()); }

Bytes ecmOf(const Bytes& image) {
  Bytes stream(image.size() + image.size() / 8 + 4096);
  // size goes in as the capacity of stream and comes back as the length used, to which stream is
  // then cut.
  uint32_t size = static_cast<uint32_t>(stream.size());
  if (EcmEncode(static_cast<uint32_t>(image.size()), stream.data(), size, image.data()) != 0) return {};
  stream.resize(size);
  return stream;
}

Bytes mixedEcmImage(bool oddBytes) {
  Bytes image;
  uint32_t lba = 150;
  for (uint32_t i = 0; i < 40; ++i) append(image, mode1Sector(lba++, i));
  if (oddBytes) append(image, noise(1001, 7));
  // Form 2 where i % 4 is 3, which is 12 of the 50 sectors.
  for (uint32_t i = 0; i < 50; ++i) append(image, mode2Sector(lba++, 100 + i, i % 4 == 3));
  // Noise does not advance lba, so the addresses of the sectors after it carry straight on.
  append(image, noise(3 * 2352, 8));
  if (oddBytes) append(image, noise(17, 9));
  for (uint32_t i = 0; i < 37; ++i) append(image, mode1Sector(lba++, 200 + i));
  return image;
}

// good needs at least 4 bytes, since the cuts below count from its ends.
std::vector<DamagedEcm> damagedEcmFiles(const Bytes& good) {
  Bytes badSignature = good;
  badSignature[0] = 'X';
  Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  Bytes noEnd(good.begin(), good.end() - 4);
  Bytes badHeader(good.begin(), good.begin() + 4);
  for (int i = 0; i < 6; ++i) badHeader.push_back(0xFF);
  return {
      {"signature", badSignature, "not an ECM file"},
      {"truncated", truncated, "truncated"},
      {"no checksum", noEnd, "truncated"},
      {"header", badHeader, "damaged record header"},
      {"empty", {}, "not an ECM file"},
  };
}

}  // namespace kestrum::test
