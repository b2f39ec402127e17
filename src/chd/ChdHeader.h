#pragma once
// The 124-byte header of a CHD version 5 file (all fields big-endian), read and written through
// the one layout below.
#include <array>
#include <cstdint>
#include <string>

namespace kestrum::chd {

constexpr size_t kHeaderSize = 124;
constexpr uint32_t kHeaderVersion = 5;

// Where each field lies.
namespace at {
constexpr size_t tag = 0;            // "MComprHD"
constexpr size_t length = 8;         // kHeaderSize
constexpr size_t version = 12;       // kHeaderVersion
constexpr size_t compressors = 16;   // four codec tags
constexpr size_t logicalBytes = 32;  // 8 bytes
constexpr size_t mapOffset = 40;     // 8 bytes
constexpr size_t metaOffset = 48;    // 8 bytes
constexpr size_t hunkBytes = 56;
constexpr size_t unitBytes = 60;
constexpr size_t rawSha1 = 64;
constexpr size_t sha1 = 84;
constexpr size_t parentSha1 = 104;
}  // namespace at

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

// The kHeaderSize bytes of the header into out (hunkCount and hasParent follow from the other
// fields and are not stored).
void writeHeader(const Header& header, uint8_t* out);

// Whether the bytes (kHeaderSize of them) begin a CHD version 5 header.
bool isVersion5Header(const uint8_t* bytes);

// The 40 hexadecimal digits of a SHA-1.
std::string sha1Text(const Sha1& sha1);

// "cdlz" from 0x63646C7A; unprintable bytes as '?'.
std::string tagText(uint32_t tag);

}  // namespace kestrum::chd
