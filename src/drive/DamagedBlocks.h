#pragma once
// The blocks of one open disc (the drive's runs: a compressed block, a CHD hunk, 32 sectors of
// a plain file) that have failed to read, each remembered once. A damaged disc is reported one
// line per damaged block, however often a block is read: a host retries a sector many times,
// the CD audio player plays on through it, and a failed block is read again by the next read
// that needs it. Any thread may call (the host's threads, the player's callback); it is
// touched only when a read has failed.
#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace kestrum {

class DamagedBlocks {
 public:
  // True the first time the block is noted, false every time after.
  bool firstFailure(uint32_t block);
  size_t count() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_set<uint32_t> blocks_;
};

}  // namespace kestrum
