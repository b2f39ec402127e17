#pragma once
// MD5 (RFC 1321), fed in pieces: the MD5 column of a disc database that `kestrum hash` fills
// and checks.
#include <array>
#include <cstddef>
#include <cstdint>

#include "tool/BlockHash.h"

namespace kestrum {

class Md5;
extern template class BlockHash<Md5>;

class Md5 : public BlockHash<Md5> {
 public:
  using Digest = std::array<uint8_t, 16>;

  Md5();
  // The digest of everything given; the object is spent afterwards.
  Digest finish();

  static Digest of(const uint8_t* data, size_t size) {
    Md5 md5;
    md5.update(data, size);
    return md5.finish();
  }

 private:
  friend class BlockHash<Md5>;
  void block(const uint8_t* data);

  uint32_t state_[4];
};

}  // namespace kestrum
