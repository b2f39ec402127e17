/*
 * Packs a block through a scratch ECM stream and bzip2, and unpacks it in the reverse order. Each
 * step checks its result and throws under its own site, so the error tells which stage failed.
 */
#include <bzlib.h>

#include "codec/BlockCodec.h"
#include "codec/BlockCodecSupport.h"

namespace kestrum {

using namespace blockcodec;

namespace {
constexpr int kBlockSize100k = 1;
constexpr int kWorkFactor = 30;
}  // namespace

void bzCompressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) {
  // The ECM stream gets the caller's capacity as its limit too, so packedSize must allow for it
  // even if bzip2 then shrinks it.
  uint32_t ecmSize = packedSize;
  auto ecm = scratch(ecmSize);
  ecmEncode(raw, rawSize, ecm.get(), ecmSize, site::ebzEcmEncode);
  unsigned int size = packedSize;
  if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed), &size, reinterpret_cast<char*>(ecm.get()), ecmSize,
                               kBlockSize100k, 0, kWorkFactor) != BZ_OK)
    throwError(site::ebzCompress, "BZCompress error");
  packedSize = size;
}

void bzDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) {
  auto ecm = scratch(ecmCapacity(kBZBlockCodec.sectorsPerBlock));
  // Room for 151 sectors, 355152 bytes; on success the library replaces this with the stream's
  // length.
  unsigned int ecmSize = ecmCapacity(kBZBlockCodec.sectorsPerBlock);
  // The library does not write through its source pointer.
  if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(ecm.get()), &ecmSize,
                                 const_cast<char*>(reinterpret_cast<const char*>(packed)), packedSize, 0,
                                 0) != BZ_OK)
    throwError(site::ebzDecompress, "BZDecompress error");
  ecmDecode(ecm.get(), ecmSize, raw, rawSize, site::ebzEcmDecode);
}

}  // namespace kestrum
