#pragma once
// Raw CD sectors for the codec tests, with computed fields made by the codec's own
// regenerateSector (EcmSectorTest checks that those fields are right on their own terms).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrum::test {

using Bytes = std::vector<uint8_t>;

// Deterministic noise.
Bytes noise(size_t size, uint32_t seed);
// A valid Mode 1 sector: sync, address from lba, mode 1, noisy user data, EDC, P and Q.
Bytes mode1Sector(uint32_t lba, uint32_t seed);
// A raw Mode 2 sector (16 bytes of sync and header, then the 2336-byte item) of Form 1 or 2.
Bytes mode2Sector(uint32_t lba, uint32_t seed, bool form2);
void append(Bytes& to, const Bytes& what);

// A whole image as the ECM tool writes it (EcmEncode).
Bytes ecmOf(const Bytes& image);
// An image of Mode 1, Mode 2 Form 1 and Form 2 runs and noise (a literal run) and, with
// oddBytes, stretches of bytes that are not whole sectors between them.
Bytes mixedEcmImage(bool oddBytes);

// A damaged .ecm file, what it is called, and the words its error must hold.
struct DamagedEcm {
  const char* what;
  Bytes bytes;
  const char* expected;
};
// Damaged versions of a good .ecm file: a wrong signature, cut in half, without its end
// checksum, a record header that cannot be, and empty.
std::vector<DamagedEcm> damagedEcmFiles(const Bytes& good);

}  // namespace kestrum::test
