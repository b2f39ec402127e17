#pragma once
// The hunk map of a compressed CHD version 5 file, encoded as chdman encodes it: each hunk's
// kind (references to the hunk before promoted to their short forms, runs of one kind
// run-length coded), Huffman-coded with a code of at most 8 bits per symbol whose lengths lead
// the stream, then each hunk's fields in as few bits as the largest value needs; behind a
// 16-byte header with the CRC-16 of the entries in their 12-byte form. ChdHunkMap reads it
// back and holds the facts both sides share (the symbols, the header, the stored form).
#include <cstdint>
#include <vector>

#include "chd/ChdHunkMap.h"

namespace kestrum::chd {

// map: every hunk, in order, of the kinds codec0..codec3, uncompressed, self (offset: an
// earlier hunk's number) or parent (offset: the parent's first unit). The stored hunks lie
// back to back from firstOffset on, in hunk order. Returns the map header and the coded map.
std::vector<uint8_t> encodeHunkMap(const std::vector<HunkEntry>& map, uint32_t hunkBytes, uint32_t unitBytes,
                                   uint64_t firstOffset);

}  // namespace kestrum::chd
