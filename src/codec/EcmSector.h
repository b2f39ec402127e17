#pragma once
// The sector arithmetic behind the ECM codec: EDC, Reed-Solomon P/Q parity (ECMA-130),
// recognition of a sector type at a position and rebuilding of the computed fields.
#include <cstdint>

#include "codec/Ecm.h"

namespace kestrum {

struct EcmTables {
  uint8_t forward[256];   // multiplication by x in GF(2^8), polynomial 0x11D
  uint8_t backward[256];  // backward[i ^ forward[i]] = i: division by (x + 1)
  uint32_t edc[256];      // reflected CRC table of the polynomial 0xD8018001
  // edcAhead[k][i]: edc[i] carried through k + 1 further zero bytes, for eight bytes a step.
  uint32_t edcAhead[7][256];
  // skipN[k][b]: an EDC whose byte k is b, carried through N zero bytes. The EDC is linear, so
  // the EDC of a block continued over an item equals its value carried past the item's length
  // XOR the item's own EDC: the decoder reuses the EDC it computes for the item.
  uint32_t skip2352[4][256];
  uint32_t skip2336[4][256];
  // Start (even) of the byte pair that Q parity pair k takes at minor step i.
  uint16_t qPair[43][26];
  // EDC of byte b followed by 2056 (2332) zero bytes: what b contributes to the EDC of a
  // window of that length that it leads, so that the window can slide by one byte.
  uint32_t slide2056[256];
  uint32_t slide2332[256];
};

// Built on first use (thread-safe), read-only afterwards.
const EcmTables& ecmTables();

// Continues an EDC (start from 0) over size bytes.
uint32_t computeEdc(uint32_t edc, const uint8_t* data, uint32_t size);

// Parity of the major/minor layout over a vector of majorCount x minorCount bytes: writes
// 2 x majorCount bytes to parity. P: 86, 24, 2, 86. Q: 52, 43, 86, 88.
void computeEccPq(const uint8_t* vector, uint32_t majorCount, uint32_t minorCount, uint32_t majorMult,
                  uint32_t minorInc, uint8_t* parity);
// The same computation, compared with stored parity; false at the first difference.
bool checkEccPq(const uint8_t* vector, uint32_t majorCount, uint32_t minorCount, uint32_t majorMult,
                uint32_t minorInc, const uint8_t* parity);

// P (172 bytes) and Q (104 bytes) parity of the vector that starts at byte 12 of a sector
// (2236 bytes, P parity included for Q): the same values as computeEccPq with the P and Q
// layouts, eight columns at a time.
void computePParity(const uint8_t* vector, uint8_t* parity);
void computeQParity(const uint8_t* vector, uint8_t* parity);

// An EDC carried through 2352 (2336) zero bytes.
uint32_t edcSkip2352(uint32_t edc);
uint32_t edcSkip2336(uint32_t edc);

// Type of the item at p, which has at least 2336 bytes; mode1Possible when at least 2352.
SectorType detectSectorType(const uint8_t* p, bool mode1Possible);

// The EDCs of p[0..2055] and p[0..2331] for positions p that move forward through a buffer.
// Inside a run of bytes that are not sectors the encoder asks for them at positions one byte
// apart wherever bytes 0..3 equal bytes 4..7 (silence, padding, tones); sliding both windows
// costs two table steps a byte where computing them again would cost 2332.
class SlidingEdc {
 public:
  // p must have at least 2336 bytes from it on.
  void moveTo(const uint8_t* p);
  uint32_t form1() const { return form1_; }  // EDC of p[0..2055]
  uint32_t form2() const { return form2_; }  // EDC of p[0..2331]

 private:
  const uint8_t* at_ = nullptr;
  uint32_t form1_ = 0, form2_ = 0;
};

// detectSectorType with the window EDCs taken from edc, which it moves to p when needed.
SectorType detectSectorType(const uint8_t* p, bool mode1Possible, SlidingEdc& edc);

// Rebuilds the computed fields of a 2352-byte work sector for a type 1..3 item (the data
// bytes in place; for Mode 2 the item starts at byte 16).
void regenerateSector(uint8_t* sector, SectorType type);
// The same, returning the EDC (from 0) of the item's bytes as the decoder outputs them: all
// 2352 for Mode 1, bytes 16..2351 for Mode 2.
uint32_t regenerateItem(uint8_t* sector, SectorType type);

constexpr uint32_t kMode2ItemSize = 2336;

}  // namespace kestrum
