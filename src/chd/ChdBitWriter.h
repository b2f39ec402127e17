#pragma once
// The bits of the compressed hunk map, written most significant first (ChdBitReader reads them).
#include <cstdint>
#include <vector>

namespace kestrum::chd {

class BitWriter {
 public:
  void write(uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
      if (bit_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> bit_);
      bit_ = (bit_ + 1) & 7;
    }
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  unsigned bit_ = 0;
};

}  // namespace kestrum::chd
