#pragma once
// A bzip2 stream cut into runs of its blocks, so that two threads can restore one stream at
// once. Each block starts with a 48-bit marker at any bit position and carries its own CRC; the
// stream ends with another marker and the combination of all block CRCs. A run becomes a stream
// of its own: the stream's header, the run's blocks bit for bit, an end marker and the
// combination of the run's CRCs, which libbz2 restores and checks like any other stream.
//
// Only a stream that splits cleanly is cut: its first block right after the header, its end
// marker where its last bytes put it, the combined CRC stored there that of its blocks. For any
// other stream, and when a run fails (a marker's pattern met by chance inside a block makes one
// fail), the caller restores the stream whole as before, so that errors stay what they were.
#include <array>
#include <cstdint>
#include <vector>

#include "codec/CodecMemory.h"

namespace kestrum {

class BzipBlockRuns {
 public:
  // Finds the blocks of stream (which must outlive the runs built from it); false unless it
  // splits cleanly into two blocks or more.
  bool find(const uint8_t* stream, uint32_t size);
  uint32_t blocks() const { return blocks_; }
  // The first block of the second run: the one that shares the stored bits most evenly.
  uint32_t middle() const;
  // The stream of blocks [first, last) into out, which grows only when too small; its length.
  uint32_t build(uint32_t first, uint32_t last, std::vector<uint8_t>& out) const;

  // Most blocks a stream may have to be cut: more of them in one stored block is not a stream
  // this codec wrote.
  static constexpr uint32_t kMaxBlocks = 64;

 private:
  uint64_t bits(uint64_t position, unsigned count) const;

  const uint8_t* stream_ = nullptr;
  uint32_t size_ = 0;
  uint32_t blocks_ = 0;
  std::array<uint64_t, kMaxBlocks + 1> starts_{};  // bit position of each block's marker, then of the end marker
  std::array<uint32_t, kMaxBlocks> crcs_{};
};

// Restores one whole bzip2 stream into out[0, capacity) with the library's state from arena:
// true, with its length in produced, when it ends sound exactly where its bytes end.
bool restoreBzipStream(const uint8_t* stream, uint32_t size, uint8_t* out, uint32_t capacity, uint32_t& produced,
                       blockcodec::Arena& arena);

}  // namespace kestrum
