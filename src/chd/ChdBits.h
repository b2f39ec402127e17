#pragma once
// Shared pieces of the CHD reader: the MSB-first bit reader of the compressed hunk map, and
// the error the container parts raise (ChdFile names the file). Fields are read with be*.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/ByteOrder.h"

namespace kestrum::chd {

struct FormatError : std::runtime_error {
  explicit FormatError(const std::string& what) : std::runtime_error(what) {}
};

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
