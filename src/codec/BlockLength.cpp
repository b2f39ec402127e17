#include "codec/BlockLength.h"

#include <lzo/lzo1x.h>

#include <cstring>

#include "base/ByteOrder.h"
#include "codec/BlockCodecSupport.h"
#include "codec/BzipBlockRuns.h"
#include "codec/CodecMemory.h"
#include "codec/CompressedFormats.h"
#include "codec/EcmSector.h"
#include "codec/LzmaLib.h"

namespace kestrum {

using namespace blockcodec;

namespace {

constexpr uint32_t kEndMarker = 0xFFFFFFFFu;

// The bytes the ECM stream restores, from its record headers; nothing unless the stream is
// well formed to its checksum and ends there.
std::optional<uint32_t> ecmRestoredLength(const uint8_t* stream, uint32_t size) {
  if (size < 4 || std::memcmp(stream, "ECM\0", 4) != 0) return std::nullopt;
  uint64_t restored = 0;
  for (uint64_t pos = 4; pos < size;) {
    uint8_t c = stream[pos++];
    const auto type = static_cast<SectorType>(c & 3);
    uint32_t n = (c >> 2) & 31;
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
    pos += count * stored;
    restored += count * item;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint32_t> restoredBlockLength(BlockFormat format, const uint8_t* packed, uint32_t packedSize) {
  if (format == BlockFormat::secm) return ecmRestoredLength(packed, packedSize);
  WorkspaceLease memory;
  const uint32_t capacity = ecmCapacity(compressedFormat(format).sectorsPerBlock());
  uint8_t* ecm = memory->ecm.get(capacity);
  uint32_t ecmSize = 0;
  switch (format) {
    case BlockFormat::ez:
      if (!memory->zlib.decode(packed, packedSize, ecm, capacity, ecmSize)) return std::nullopt;
      break;
    case BlockFormat::ebz:
      if (!restoreBzipStream(packed, packedSize, ecm, capacity, ecmSize, memory->arena)) return std::nullopt;
      break;
    case BlockFormat::elzma: {
      constexpr uint32_t kHeaderSize = 4 + kLzmaPropsSize;
      if (packedSize < kHeaderSize) return std::nullopt;
      ecmSize = le32(packed);
      if (ecmSize > capacity) return std::nullopt;
      size_t outSize = ecmSize, inSize = packedSize - kHeaderSize;
      if (lzmaUncompress(ecm, &outSize, packed + kHeaderSize, &inSize, packed + 4, &memory->arena) != 0 ||
          outSize != ecmSize || inSize != packedSize - kHeaderSize)
        return std::nullopt;
      break;
    }
    case BlockFormat::elzo: {
      static const bool lzoReady = lzo_init() == LZO_E_OK;
      lzo_uint size = capacity;
      if (!lzoReady || lzo1x_decompress_safe(packed, packedSize, ecm, &size, nullptr) != LZO_E_OK) return std::nullopt;
      ecmSize = static_cast<uint32_t>(size);
      break;
    }
    case BlockFormat::secm:
      break;
  }
  return ecmRestoredLength(ecm, ecmSize);
}

}  // namespace kestrum
