#pragma once
// Where each hunk of a CHD lies and how it is stored. A compressed file keeps the map
// Huffman-coded behind a 16-byte header with a CRC over the decoded entries; an
// uncompressed file keeps one 32-bit hunk number per hunk.
#include <cstdint>
#include <string>
#include <vector>

#include "chd/ChdBits.h"
#include "chd/ChdHeader.h"

namespace kestrum::chd {

enum class HunkKind : uint8_t {
  codec0, codec1, codec2, codec3,  // compressed with compressors[k]
  uncompressed,                    // hunkBytes stored as they are
  self,                            // the same data as hunk `offset` of this file
  parent,                          // data of the parent file (refused)
  zero,                            // no data stored: zeros (an uncompressed file's empty hunk)
};

struct HunkEntry {
  HunkKind kind = HunkKind::zero;
  uint32_t length = 0;  // stored bytes
  uint64_t offset = 0;  // file offset, or the hunk number of a self reference
  uint16_t crc = 0;     // CRC-16 of the restored hunk (codec and uncompressed kinds)
};

// The most hunks one symbol of a compressed map's kinds stands for (a long run).
constexpr uint32_t kLongestRun = 1 + 2 + 16 + (15 << 4) + 15;

// Reads the whole map. read(offset, buffer, size) fills buffer from the file and returns
// false when the file ends first. FormatError on a damaged map.
template <typename ReadAt>
std::vector<HunkEntry> readHunkMap(const Header& header, uint64_t fileSize, ReadAt read);

// The decoding step itself, on the bytes behind the map header (for readHunkMap and tests).
std::vector<HunkEntry> decodeCompressedMap(const Header& header, const uint8_t* mapHeader, const uint8_t* data,
                                           size_t size, uint64_t fileSize);
std::vector<HunkEntry> decodeUncompressedMap(const Header& header, const uint8_t* data, uint64_t fileSize);

template <typename ReadAt>
std::vector<HunkEntry> readHunkMap(const Header& header, uint64_t fileSize, ReadAt read) {
  if (!header.compressed()) {
    const uint64_t bytes = uint64_t{header.hunkCount} * 4;
    if (header.mapOffset + bytes > fileSize) throw FormatError("CHD hunk map runs past the end of the file");
    std::vector<uint8_t> raw(static_cast<size_t>(bytes));
    if (!read(header.mapOffset, raw.data(), raw.size())) throw FormatError("CHD hunk map cannot be read");
    return decodeUncompressedMap(header, raw.data(), fileSize);
  }
  uint8_t mapHeader[16];
  if (header.mapOffset + 16 > fileSize || !read(header.mapOffset, mapHeader, 16)) {
    throw FormatError("CHD hunk map header runs past the end of the file");
  }
  const uint64_t mapBytes = be32(mapHeader);
  if (header.mapOffset + 16 + mapBytes > fileSize) throw FormatError("CHD hunk map runs past the end of the file");
  // Each symbol of the kinds takes a bit at least, and three of them repeat a kind for at
  // most kLongestRun hunks: a map of these bytes cannot describe more hunks than this.
  if (header.hunkCount / kLongestRun > mapBytes * 8) {
    throw FormatError("CHD hunk map is damaged (" + std::to_string(mapBytes) + " bytes cannot describe the header's " +
                      std::to_string(header.hunkCount) + " hunks)");
  }
  std::vector<uint8_t> data(static_cast<size_t>(mapBytes));
  if (!read(header.mapOffset + 16, data.data(), data.size())) throw FormatError("CHD hunk map cannot be read");
  return decodeCompressedMap(header, mapHeader, data.data(), data.size(), fileSize);
}

}  // namespace kestrum::chd
