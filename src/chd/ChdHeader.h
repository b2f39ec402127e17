#pragma once
// The 124-byte header of a CHD version 5 file (all fields big-endian).
#include <array>
#include <cstdint>
#include <string>

namespace kestrum::chd {

constexpr size_t kHeaderSize = 124;

using Sha1 = std::array<uint8_t, 20>;

struct Header {
  std::array<uint32_t, 4> compressors{};  // codec tags ('cdlz', ...); 0 = unused; all 0 = uncompressed
  uint64_t logicalBytes = 0;
  uint64_t mapOffset = 0;
  uint64_t metaOffset = 0;
  uint32_t hunkBytes = 0;
  uint32_t unitBytes = 0;
  uint32_t hunkCount = 0;
  Sha1 rawSha1{};     // of the data alone, every hunk up to logicalBytes
  Sha1 sha1{};        // of the whole disc (data and metadata): the name a child gives its parent
  Sha1 parentSha1{};  // the parent's sha1; all zeros when the file stands alone
  bool hasParent = false;  // a parent checksum is set: the data is partly in another file

  bool compressed() const { return compressors[0] != 0; }
};

// Parses and checks the header against the file size; FormatError when it is not a CHD
// version 5 header or its fields do not fit the file.
Header parseHeader(const uint8_t* bytes, size_t size, uint64_t fileSize);

// The 40 hexadecimal digits of a SHA-1.
std::string sha1Text(const Sha1& sha1);

// "cdlz" from 0x63646C7A; unprintable bytes as '?'.
std::string tagText(uint32_t tag);

}  // namespace kestrum::chd
