#pragma once
// What chdman createcd leaves in its last hunk past the disc's end, so that the writer's file
// is chdman's byte for byte. chdman reads the disc into a ring of 256 hunks and fills only the
// disc's bytes of the last hunk: the rest keeps what that place of the ring held, the same bytes
// of the hunk 256 before it (zeros on a disc of fewer hunks; for a child, the parent's hunk of
// that number, which chdman reads into the ring first). No track and no SHA-1 covers those
// bytes, only the hunk's own CRC, which is taken over what is stored.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kestrum {

class ChdmanHunkTail {
 public:
  static constexpr uint32_t kRingHunks = 256;

  ChdmanHunkTail(uint32_t hunkCount, uint32_t hunkBytes, uint64_t logicalBytes)
      : last_(hunkCount - 1), hunkBytes_(hunkBytes),
        from_(static_cast<uint32_t>(logicalBytes - uint64_t{last_} * hunkBytes)) {}

  // Whether the hunks before the last are wanted: the disc ends inside the last hunk.
  bool wanted() const { return from_ < hunkBytes_; }
  // Whether the tail comes from the parent's hunk of the last one's number (chdman's first pass).
  bool fromParent() const { return wanted() && last_ < kRingHunks; }
  uint32_t lastHunk() const { return last_; }

  // The parent's hunk numbered as the last one (fromParent()); content: what it may hold.
  void keepParentHunk(const uint8_t* bytes, uint8_t content) { keep(bytes, content); }

  // Each hunk as it is filled, in order (content: the flags of what it holds): the one the
  // tail comes from is kept, and the last one gets its tail, its content widened by the tail's.
  void fill(uint32_t hunk, uint8_t* bytes, uint8_t& content) {
    if (!wanted()) return;
    if (last_ >= kRingHunks && hunk == last_ - kRingHunks) keep(bytes, content);
    if (hunk == last_ && !tail_.empty()) {
      std::memcpy(bytes + from_, tail_.data(), tail_.size());
      content |= tailContent_;
    }
  }

 private:
  void keep(const uint8_t* bytes, uint8_t content) {
    tail_.assign(bytes + from_, bytes + hunkBytes_);
    tailContent_ = content;
  }

  uint32_t last_, hunkBytes_;
  uint32_t from_;  // the first byte of the last hunk past the disc's end
  std::vector<uint8_t> tail_;
  uint8_t tailContent_ = 0;
};

}  // namespace kestrum
