#pragma once
// Shared pieces of the CHD reader: big-endian fields, the MSB-first bit reader of the
// compressed hunk map, and the error the container parts raise (ChdFile names the file).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kestrum::chd {

struct FormatError : std::runtime_error {
  explicit FormatError(const std::string& what) : std::runtime_error(what) {}
};

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t be24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }
inline uint32_t be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | be24(p + 1); }
inline uint64_t be48(const uint8_t* p) { return (uint64_t{be16(p)} << 32) | be32(p + 2); }
inline uint64_t be64(const uint8_t* p) { return (uint64_t{be32(p)} << 32) | be32(p + 4); }

// CRC-16/CCITT (polynomial 0x1021, start 0xFFFF, not reflected): guards the map and each hunk.
uint16_t crc16(const uint8_t* data, size_t size);

// Reads bits most significant first. Past the end it yields zero bits and remembers that it
// ran out, so a damaged stream ends in a checked error rather than a read outside the buffer.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Up to 32 bits without consuming them.
  uint32_t peek(unsigned count) const {
    uint64_t value = 0;
    size_t bit = position_;
    for (unsigned i = 0; i < count; ++i, ++bit) {
      const size_t byte = bit >> 3;
      const unsigned b = byte < size_ ? (data_[byte] >> (7 - (bit & 7))) & 1u : 0u;
      value = (value << 1) | b;
    }
    return static_cast<uint32_t>(value);
  }
  void skip(unsigned count) { position_ += count; }
  uint32_t read(unsigned count) {
    const uint32_t value = peek(count);
    skip(count);
    return value;
  }
  bool overflowed() const { return position_ > size_ * 8; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace kestrum::chd
