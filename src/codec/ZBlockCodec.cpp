#include <zlib.h>

#include "codec/BlockCodec.h"
#include "codec/BlockCodecSupport.h"

namespace kestrum {

using namespace blockcodec;

void zCompressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) {
  uint32_t ecmSize = packedSize;
  auto ecm = scratch(ecmSize);
  ecmEncode(raw, rawSize, ecm.get(), ecmSize, site::ezEcmEncode);
  uLongf size = packedSize;
  if (compress2(packed, &size, ecm.get(), ecmSize, 4) != Z_OK) throwError(site::ezCompress, "ZCompress error");
  packedSize = static_cast<uint32_t>(size);
}

void zDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) {
  auto ecm = scratch(ecmCapacity(kZBlockCodec.sectorsPerBlock));
  uLongf ecmSize = ecmCapacity(kZBlockCodec.sectorsPerBlock);
  // The stream must fill the stored block: bytes after its end mean the index let the
  // block run into the next one, whose sectors would be served in its place.
  uLong consumed = packedSize;
  if (uncompress2(ecm.get(), &ecmSize, packed, &consumed) != Z_OK || consumed != packedSize)
    throwError(site::ezDecompress, "ZDecompress error");
  ecmDecode(ecm.get(), static_cast<uint32_t>(ecmSize), raw, rawSize, site::ezEcmDecode);
}

}  // namespace kestrum
