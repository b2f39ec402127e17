/*
 * Stores a block as its bare ECM stream with no second compressor behind it; each direction only
 * reorders the arguments and names its own error site.
 */
#include "codec/BlockCodec.h"
#include "codec/BlockCodecSupport.h"

namespace kestrum {

using namespace blockcodec;

void ecmCompressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) {
  ecmEncode(raw, rawSize, packed, packedSize, site::secmEcmEncode);
}

void ecmDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) {
  ecmDecode(packed, packedSize, raw, rawSize, site::secmEcmDecode);
}

}  // namespace kestrum
