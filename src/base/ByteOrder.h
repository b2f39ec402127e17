/*
 * Builds integers from single bytes by shifts, so neither the host's byte order nor the alignment
 * of p matters. Wider functions are made from narrower ones, as be48 is from be16 and be32. No
 * length is checked: the caller must provide as many bytes at p as the width in the name needs.
 */
#pragma once
// Unsigned fields read from and written to bytes in a fixed order, whatever the host's:
// le* little-endian (ECM, WAV, Ogg, the block formats), be* big-endian (CHD, AIFF, SHA-1).
#include <cstdint>

namespace kestrum {

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before its shift; as an int, a p[3] of 0x80 or more would be
// shifted into the sign bit.
inline uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint64_t le64(const uint8_t* p) { return uint64_t{le32(p)} | uint64_t{le32(p + 4)} << 32; }
inline void putLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void putLe64(uint8_t* p, uint64_t v) {
  putLe32(p, static_cast<uint32_t>(v));
  putLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t be24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }
inline uint32_t be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | be24(p + 1); }
inline uint64_t be48(const uint8_t* p) { return (uint64_t{be16(p)} << 32) | be32(p + 2); }
inline uint64_t be64(const uint8_t* p) { return (uint64_t{be32(p)} << 32) | be32(p + 4); }
inline void putBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
// Bits 24 to 31 of v are dropped: 0x12345678 is written as 34 56 78.
inline void putBe24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 16);
  putBe16(p + 1, static_cast<uint16_t>(v));
}
inline void putBe32(uint8_t* p, uint32_t v) {
  putBe16(p, static_cast<uint16_t>(v >> 16));
  putBe16(p + 2, static_cast<uint16_t>(v));
}
// Likewise keeps only the low 48 bits of v.
inline void putBe48(uint8_t* p, uint64_t v) {
  putBe16(p, static_cast<uint16_t>(v >> 32));
  putBe32(p + 2, static_cast<uint32_t>(v));
}
inline void putBe64(uint8_t* p, uint64_t v) {
  putBe32(p, static_cast<uint32_t>(v >> 32));
  putBe32(p + 4, static_cast<uint32_t>(v));
}

}  // namespace kestrum
