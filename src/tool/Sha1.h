#pragma once
// SHA-1 (FIPS 180-4), fed in pieces: the checksums a CHD file carries in its header and the
// names of its hunks when equal hunks are looked for.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrum {

class Sha1 {
 public:
  using Digest = std::array<uint8_t, 20>;

  Sha1();
  void update(const uint8_t* data, size_t size);
  // The digest of everything given; the object is spent afterwards.
  Digest finish();

  static Digest of(const uint8_t* data, size_t size) {
    Sha1 sha;
    sha.update(data, size);
    return sha.finish();
  }

 private:
  void block(const uint8_t* data);

  uint32_t state_[5];
  uint8_t pending_[64];
  size_t pendingSize_ = 0;
  uint64_t totalBytes_ = 0;
};

}  // namespace kestrum
