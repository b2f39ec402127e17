#pragma once
// Where each hunk of a CHD lies and how it is stored. A compressed file keeps the map
// Huffman-coded behind a 16-byte header with a CRC over the decoded entries; an
// uncompressed file keeps one 32-bit hunk number per hunk. Read here; ChdMapEncoder writes it.
#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "chd/ChdFormatError.h"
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

// The symbols of a compressed map's stream of kinds: codec0..codec3 as 0..3, then these. A kind
// the same as the previous hunk's repeats in a run (RLE_SMALL and RLE_LARGE, the previous
// kind starting as codec0); a reference to the hunk after the last one referred to, or to the
// same, has a short form, as has a parent reference to the hunk's own place.
enum MapSymbol : uint8_t {
  kMapNone = 4, kMapSelf = 5, kMapParent = 6, kMapRleSmall = 7, kMapRleLarge = 8,
  kMapSelf0 = 9, kMapSelf1 = 10, kMapParentSelf = 11, kMapParent0 = 12, kMapParent1 = 13,
};
constexpr unsigned kMapSymbols = 16, kMapCodeBits = 8;

// The 16 bytes ahead of a compressed map.
constexpr size_t kMapHeaderSize = 16;
struct MapHeader {
  uint32_t length = 0;       // of the coded map behind it
  uint64_t firstOffset = 0;  // of the first stored hunk (48 bits)
  uint16_t crc = 0;          // of the entries in their stored form
  uint8_t lengthBits = 0, selfBits = 0, parentBits = 0;  // of each hunk's fields
};
MapHeader parseMapHeader(const uint8_t* bytes);
void writeMapHeader(const MapHeader& header, uint8_t* out);

// A hunk's entry in the 12-byte form the map's CRC covers (kind: its base symbol, 0..6).
constexpr size_t kStoredEntrySize = 12;
inline void putStoredEntry(uint8_t* out, uint8_t kind, uint32_t length, uint64_t offset, uint16_t crc) {
  out[0] = kind;
  putBe24(out + 1, length);
  putBe48(out + 4, offset);
  putBe16(out + 10, crc);
}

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
  uint8_t mapHeader[kMapHeaderSize];
  if (header.mapOffset + kMapHeaderSize > fileSize || !read(header.mapOffset, mapHeader, kMapHeaderSize)) {
    throw FormatError("CHD hunk map header runs past the end of the file");
  }
  const uint64_t mapBytes = parseMapHeader(mapHeader).length;
  if (header.mapOffset + kMapHeaderSize + mapBytes > fileSize) throw FormatError("CHD hunk map runs past the end of the file");
  // Each symbol of the kinds takes a bit at least, and three of them repeat a kind for at
  // most kLongestRun hunks: a map of these bytes cannot describe more hunks than this.
  if (header.hunkCount / kLongestRun > mapBytes * 8) {
    throw FormatError("CHD hunk map is damaged (" + std::to_string(mapBytes) + " bytes cannot describe the header's " +
                      std::to_string(header.hunkCount) + " hunks)");
  }
  std::vector<uint8_t> data(static_cast<size_t>(mapBytes));
  if (!read(header.mapOffset + kMapHeaderSize, data.data(), data.size())) throw FormatError("CHD hunk map cannot be read");
  return decodeCompressedMap(header, mapHeader, data.data(), data.size(), fileSize);
}

}  // namespace kestrum::chd
