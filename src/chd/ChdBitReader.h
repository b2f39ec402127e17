#pragma once
// The bits of the compressed hunk map, read most significant first (ChdBitWriter writes them).
#include <cstddef>
#include <cstdint>

namespace kestrum::chd {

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
