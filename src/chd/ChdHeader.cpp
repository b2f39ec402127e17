/*
 * Turns raw header bytes into a checked Header and back, and renders codec tags and checksums as
 * text. parseHeader goes in stages: tag, version, length, fields, then the checks between fields,
 * each of which throws before a Header is returned. After it, hunkBytes is nonzero and a whole
 * number of units, and hunkCount fits 32 bits. writeHeader stores the fields as given, without
 * those checks.
 */
#include "chd/ChdHeader.h"

#include <cstring>

#include "base/ByteOrder.h"
#include "chd/ChdFormatError.h"

namespace kestrum::chd {

std::string tagText(uint32_t tag) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    // A byte of 0x80 or more becomes '?' whether char is signed (negative, so below 0x20) or
    // unsigned (above 0x7E).
    const char c = static_cast<char>((tag >> shift) & 0xFF);
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

std::string sha1Text(const Sha1& sha1) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : sha1) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

namespace {
constexpr char kTag[] = "MComprHD";
}  // namespace

// Takes no size: the caller must supply at least the 16 bytes up to the end of the version field.
bool isVersion5Header(const uint8_t* bytes) {
  return std::memcmp(bytes + at::tag, kTag, 8) == 0 && be32(bytes + at::version) == kHeaderVersion;
}

Header parseHeader(const uint8_t* bytes, size_t size, uint64_t fileSize) {
  // Sixteen bytes reach the end of the version field, so another version gets its own message
  // below even if its header is shorter than 124 bytes.
  if (size < 16 || std::memcmp(bytes + at::tag, kTag, 8) != 0) throw FormatError("not a CHD file (no MComprHD tag)");
  const uint32_t version = be32(bytes + at::version);
  if (version != kHeaderVersion) {
    throw FormatError("CHD version " + std::to_string(version) +
                      " is not supported (only version 5, as chdman writes today; 'chdman copy' converts older files)");
  }
  if (size < kHeaderSize || be32(bytes + at::length) != kHeaderSize) throw FormatError("CHD header is damaged (wrong length)");
  Header h;
  for (size_t i = 0; i < 4; ++i) h.compressors[i] = be32(bytes + at::compressors + 4 * i);
  h.logicalBytes = be64(bytes + at::logicalBytes);
  h.mapOffset = be64(bytes + at::mapOffset);
  h.metaOffset = be64(bytes + at::metaOffset);
  h.hunkBytes = be32(bytes + at::hunkBytes);
  h.unitBytes = be32(bytes + at::unitBytes);
  std::memcpy(h.rawSha1.data(), bytes + at::rawSha1, h.rawSha1.size());
  std::memcpy(h.sha1.data(), bytes + at::sha1, h.sha1.size());
  std::memcpy(h.parentSha1.data(), bytes + at::parentSha1, h.parentSha1.size());
  for (uint8_t b : h.parentSha1) h.hasParent |= b != 0;
  if (h.hunkBytes == 0 || h.hunkBytes > (1u << 24) || h.unitBytes == 0 || h.hunkBytes % h.unitBytes != 0) {
    throw FormatError("CHD header is damaged (hunk size " + std::to_string(h.hunkBytes) + ", unit size " +
                      std::to_string(h.unitBytes) + ")");
  }
  // Rounds up, so a partly filled last hunk counts: 19585 bytes in hunks of 19584 make 2. A
  // logical size of 0 gives 0 hunks and is refused.
  const uint64_t hunks = (h.logicalBytes + h.hunkBytes - 1) / h.hunkBytes;
  if (hunks == 0 || hunks > 0xFFFFFFFFu) {
    throw FormatError("CHD header is damaged (logical size " + std::to_string(h.logicalBytes) + ")");
  }
  h.hunkCount = static_cast<uint32_t>(hunks);
  if (h.mapOffset < kHeaderSize || h.mapOffset >= fileSize) throw FormatError("CHD header is damaged (map offset)");
  // An offset of 0 passes, unlike for the map.
  if (h.metaOffset >= fileSize) throw FormatError("CHD header is damaged (metadata offset)");
  // compressed() looks at slot 0 alone, so a list with an empty first slot and a later codec would
  // pass for an uncompressed file.
  for (size_t i = 1; i < 4; ++i) {
    if (h.compressors[i] != 0 && h.compressors[0] == 0) throw FormatError("CHD header is damaged (codec list)");
  }
  return h;
}

void writeHeader(const Header& h, uint8_t* out) {
  std::memset(out, 0, kHeaderSize);
  std::memcpy(out + at::tag, kTag, 8);
  putBe32(out + at::length, kHeaderSize);
  putBe32(out + at::version, kHeaderVersion);
  for (size_t i = 0; i < 4; ++i) putBe32(out + at::compressors + 4 * i, h.compressors[i]);
  putBe64(out + at::logicalBytes, h.logicalBytes);
  putBe64(out + at::mapOffset, h.mapOffset);
  putBe64(out + at::metaOffset, h.metaOffset);
  putBe32(out + at::hunkBytes, h.hunkBytes);
  putBe32(out + at::unitBytes, h.unitBytes);
  std::memcpy(out + at::rawSha1, h.rawSha1.data(), h.rawSha1.size());
  std::memcpy(out + at::sha1, h.sha1.data(), h.sha1.size());
  std::memcpy(out + at::parentSha1, h.parentSha1.data(), h.parentSha1.size());
}

}  // namespace kestrum::chd
