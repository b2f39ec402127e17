/*
 * Computes SHA-1 by folding each 64-byte block into the five words of state_, which finish pads,
 * then writes out big-endian.
 */
#include "tool/Sha1.h"

#include "base/ByteOrder.h"

namespace kestrum {

namespace {

// n must be 1 to 31, as a shift by 32 is undefined.
inline uint32_t rotateLeft(uint32_t v, unsigned n) { return (v << n) | (v >> (32 - n)); }

}  // namespace

Sha1::Sha1() : state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void Sha1::block(const uint8_t* data) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = be32(data + 4 * i);
  for (int i = 16; i < 80; ++i) w[i] = rotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const uint32_t t = rotateLeft(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotateLeft(b, 30);
    b = a;
    a = t;
  }
  // Added to the earlier state, not replacing it, so each block's result depends on those before
  // it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

Sha1::Digest Sha1::finish() {
  // Padding comes first: it completes the last block, which still changes state_.
  pad(putBe64);
  Digest digest;
  for (size_t i = 0; i < 5; ++i) putBe32(digest.data() + 4 * i, state_[i]);
  return digest;
}

template class BlockHash<Sha1>;

}  // namespace kestrum
