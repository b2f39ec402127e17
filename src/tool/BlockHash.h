#pragma once
// The 64-byte block buffering that MD5 and SHA-1 share: pieces of any size are gathered into
// whole blocks for the hash's own compression step, and the message is closed with a 0x80
// byte, zeros and its length in bits. Hash derives from BlockHash<Hash> and gives a member
// `void block(const uint8_t* data)` (reachable by BlockHash, e.g. through a friend).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrum {

template <class Hash>
class BlockHash {
 public:
  // Defined below and instantiated once, in the hash's own source file, next to its block()
  // (see the extern template declarations by Md5 and Sha1), so the loop over whole blocks is
  // compiled where the compression step can be inlined into it.
  void update(const uint8_t* data, size_t size);

 protected:
  // Feeds the padding and the length in bits, written by putLength in the hash's byte order;
  // every byte given has then gone through block().
  void pad(void (*putLength)(uint8_t*, uint64_t)) {
    const uint64_t bits = totalBytes_ * 8;
    uint8_t tail[72] = {0x80};
    const size_t padding = (pendingSize_ < 56 ? 56 : 120) - pendingSize_;
    putLength(tail + padding, bits);
    update(tail, padding + 8);
  }

 private:
  uint8_t pending_[64] = {};
  size_t pendingSize_ = 0;
  uint64_t totalBytes_ = 0;
};

template <class Hash>
void BlockHash<Hash>::update(const uint8_t* data, size_t size) {
  Hash& hash = static_cast<Hash&>(*this);
  totalBytes_ += size;
  if (pendingSize_ > 0) {
    const size_t take = size < 64 - pendingSize_ ? size : 64 - pendingSize_;
    std::memcpy(pending_ + pendingSize_, data, take);
    pendingSize_ += take;
    data += take;
    size -= take;
    if (pendingSize_ < 64) return;
    hash.block(pending_);
    pendingSize_ = 0;
  }
  for (; size >= 64; data += 64, size -= 64) hash.block(data);
  std::memcpy(pending_, data, size);
  pendingSize_ = size;
}

}  // namespace kestrum
