#include <cstring>

#include "codec/BlockCodec.h"
#include "codec/BlockCodecSupport.h"
#include "codec/LzmaLib.h"

namespace kestrum {

using namespace blockcodec;

namespace {

// Stored block: ECM stream length (4 bytes LE), the five property bytes, raw LZMA data.
constexpr uint32_t kHeaderSize = 4 + kLzmaPropsSize;

uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void lzmaCompressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) {
  uint32_t ecmSize = packedSize;
  auto ecm = scratch(ecmSize);
  ecmEncode(raw, rawSize, ecm.get(), ecmSize, site::elzmaEcmEncode);
  if (packedSize < kHeaderSize) throwError(site::elzmaCompress, "LZMACompress error");
  size_t size = packedSize - kHeaderSize;
  // Level 9, a dictionary as large as the stream, 64 fast bytes, the rest by default.
  if (lzmaCompress(packed + kHeaderSize, &size, ecm.get(), ecmSize, packed + 4, 9, ecmSize, -1, -1, -1, 64, 2) != 0)
    throwError(site::elzmaCompress, "LZMACompress error");
  for (int i = 0; i < 4; ++i) packed[i] = static_cast<uint8_t>(ecmSize >> (8 * i));
  packedSize = static_cast<uint32_t>(size) + kHeaderSize;
}

void lzmaDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) {
  // A stored length beyond any block's stream is refused before anything is allocated.
  if (packedSize < kHeaderSize || get32(packed) > ecmCapacity(kLzmaBlockCodec.sectorsPerBlock))
    throwError(site::elzmaDecompress, "LZMADecompress error");
  const uint32_t ecmSize = get32(packed);
  auto ecm = scratch(ecmSize);
  size_t outSize = ecmSize, inSize = packedSize - kHeaderSize;
  if (lzmaUncompress(ecm.get(), &outSize, packed + kHeaderSize, &inSize, packed + 4) != 0 || outSize != ecmSize)
    throwError(site::elzmaDecompress, "LZMADecompress error");
  ecmDecode(ecm.get(), ecmSize, raw, rawSize, site::elzmaEcmDecode);
}

}  // namespace kestrum
