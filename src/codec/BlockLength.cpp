/*
 * Works out a block's restored size by walking the ECM record headers and skipping their items,
 * adding up what each would expand to. restoredBlockLength has the row's codec produce that
 * length, giving it the ECM capacity of a full block.
 */
#include "codec/BlockLength.h"

#include <cstring>

#include "codec/BlockCodecSupport.h"
#include "codec/CompressedFormats.h"
#include "codec/EcmSector.h"

namespace kestrum {

using namespace blockcodec;

namespace {

constexpr uint32_t kEndMarker = 0xFFFFFFFFu;

}  // namespace

std::optional<uint32_t> ecmRestoredLength(const uint8_t* stream, uint32_t size) {
  if (size < 4 || std::memcmp(stream, "ECM\0", 4) != 0) return std::nullopt;
  uint64_t restored = 0;
  for (uint64_t pos = 4; pos < size;) {
    uint8_t c = stream[pos++];
    const auto type = static_cast<SectorType>(c & 3);
    uint32_t n = (c >> 2) & 31;
    // The first byte gives five bits of n, each further one seven: 0x85 0x01 gives 1 + 32 = 33, so
    // 34 items. At most four further bytes are accepted.
    for (int shift = 5; c & 0x80; shift += 7) {
      if (shift > 26 || pos >= size) return std::nullopt;
      c = stream[pos++];
      n |= uint32_t(c & 0x7F) << shift;
    }
    if (n == kEndMarker) {
      if (pos + 4 != size || restored > UINT32_MAX) return std::nullopt;
      return static_cast<uint32_t>(restored);
    }
    if (n >= 0x7FFFFFFFu) return std::nullopt;
    const uint64_t count = uint64_t{n} + 1;
    const uint32_t stored = type == sectorLiteral ? 1 : type == sectorMode1 ? 3 + 2048 : type == sectorMode2Form1 ? 2052 : 2328;
    const uint32_t item = type == sectorLiteral ? 1 : type == sectorMode1 ? kSectorSize : kMode2ItemSize;
    // Both sums are 64 bits wide, so a huge count cannot wrap; a position past the end leaves the
    // loop and yields nothing.
    pos += count * stored;
    restored += count * item;
  }
  return std::nullopt;
}


std::optional<uint32_t> restoredBlockLength(const CompressedFormat& row, const uint8_t* packed, uint32_t packedSize) {
  return row.codec->restoredLength(packed, packedSize, ecmCapacity(row.sectorsPerBlock()));
}

std::optional<uint32_t> restoredBlockLength(BlockFormat format, const uint8_t* packed, uint32_t packedSize) {
  return restoredBlockLength(compressedFormat(format), packed, packedSize);
}

}  // namespace kestrum
