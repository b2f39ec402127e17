#pragma once
// SHA-1 (FIPS 180-4), fed in pieces: the checksums a CHD file carries in its header and the
// names of its hunks when equal hunks are looked for.
#include <array>
#include <cstddef>
#include <cstdint>

#include "tool/BlockHash.h"

namespace kestrum {

class Sha1;
extern template class BlockHash<Sha1>;

class Sha1 : public BlockHash<Sha1> {
 public:
  using Digest = std::array<uint8_t, 20>;

  Sha1();
  // The digest of everything given; the object is spent afterwards.
  Digest finish();

  static Digest of(const uint8_t* data, size_t size) {
    Sha1 sha;
    sha.update(data, size);
    return sha.finish();
  }

 private:
  friend class BlockHash<Sha1>;
  void block(const uint8_t* data);

  uint32_t state_[5];
};

}  // namespace kestrum
