/*
 * Reads the fixed header fields from raw bytes and refuses values that later steps could not work
 * with. The tag and version are checked before the length, so a file of another version is
 * reported as such and not as damaged.
 */
#include "image/ChdHeader.h"

#include <cstring>

#include "image/ChdBits.h"

namespace kestrum::chd {

std::string tagText(uint32_t tag) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((tag >> shift) & 0xFF);
    // Unprintable bytes become '?', since the text ends up in error messages.
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

Header parseHeader(const uint8_t* bytes, size_t size, uint64_t fileSize) {
  if (size < 16 || std::memcmp(bytes, "MComprHD", 8) != 0) throw FormatError("not a CHD file (no MComprHD tag)");
  const uint32_t version = be32(bytes + 12);
  if (version != 5) {
    throw FormatError("CHD version " + std::to_string(version) +
                      " is not supported (only version 5, as chdman writes today; 'chdman copy' converts older files)");
  }
  if (size < kHeaderSize || be32(bytes + 8) != kHeaderSize) throw FormatError("CHD header is damaged (wrong length)");
  Header h;
  for (size_t i = 0; i < 4; ++i) h.compressors[i] = be32(bytes + 16 + 4 * i);
  h.logicalBytes = be64(bytes + 32);
  h.mapOffset = be64(bytes + 40);
  h.metaOffset = be64(bytes + 48);
  h.hunkBytes = be32(bytes + 56);
  h.unitBytes = be32(bytes + 60);
  for (size_t i = 104; i < 124; ++i) h.hasParent |= bytes[i] != 0;
  if (h.hunkBytes == 0 || h.hunkBytes > (1u << 24) || h.unitBytes == 0 || h.hunkBytes % h.unitBytes != 0) {
    throw FormatError("CHD header is damaged (hunk size " + std::to_string(h.hunkBytes) + ", unit size " +
                      std::to_string(h.unitBytes) + ")");
  }
  // Rounds up: 20000 bytes in hunks of 19584 make 2. If a huge size makes the sum wrap, what
  // remains is less than one hunk, so the count is 0 and is refused.
  const uint64_t hunks = (h.logicalBytes + h.hunkBytes - 1) / h.hunkBytes;
  if (hunks == 0 || hunks > 0xFFFFFFFFu) {
    throw FormatError("CHD header is damaged (logical size " + std::to_string(h.logicalBytes) + ")");
  }
  h.hunkCount = static_cast<uint32_t>(hunks);
  if (h.mapOffset < kHeaderSize || h.mapOffset >= fileSize) throw FormatError("CHD header is damaged (map offset)");
  // Unlike the map offset this has no lower limit, so 0 passes.
  if (h.metaOffset >= fileSize) throw FormatError("CHD header is damaged (metadata offset)");
  for (size_t i = 1; i < 4; ++i) {
    if (h.compressors[i] != 0 && h.compressors[0] == 0) throw FormatError("CHD header is damaged (codec list)");
  }
  return h;
}

}  // namespace kestrum::chd
