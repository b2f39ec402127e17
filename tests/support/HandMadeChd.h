#pragma once
// CHD files written byte by byte, for what chdman never writes: a compressed map coded with
// one 4-bit code per symbol, hunks stored as they are or as references to other hunks, and
// any header fields and track list. The map's CRC is right, so a reader must judge the
// content, not the checksum.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrum::test {

struct HandMadeChd {
  // One hunk: its bytes (stored as they are), or a reference.
  struct Hunk {
    enum Kind { stored, refersTo, refersToNextOfLast } kind = stored;
    std::vector<uint8_t> bytes;  // stored: hunkBytes of them
    uint32_t target = 0;         // refersTo: the hunk referred to
  };

  uint32_t hunkBytes = 8 * 2448;
  uint64_t logicalBytes = 0;  // 0: as many as the hunks hold
  std::vector<std::string> tracks;  // the text of each track's CHT2 entry
  std::vector<Hunk> hunks;

  std::vector<uint8_t> bytes() const;
};

// The CHT2 text of a MODE1_RAW track of that number and length.
std::string dataTrackText(int number, uint32_t frames);

}  // namespace kestrum::test
