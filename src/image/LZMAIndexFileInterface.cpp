/*
 * Serves .elzma tracks by passing the shared reader's block calls to the codec functions with
 * BlockFormat::elzma.
 */
#include "image/LZMAIndexFileInterface.h"

#include "codec/BlockCodec.h"

namespace kestrum {

// 6 is the length of ".elzma", dot included.
void LZMAIndexFileInterface::openFile(const std::string& name) { openCompressed(name, 6, 621); }

void LZMAIndexFileInterface::compressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize,
                                           uint32_t& packedSize) {
  // Unqualified, the name would find this four-argument member and the call would not compile.
  kestrum::compressBlock(BlockFormat::elzma, raw, packed, rawSize, packedSize);
}

void LZMAIndexFileInterface::decompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize,
                                             uint32_t& rawSize) {
  kestrum::decompressBlock(BlockFormat::elzma, raw, packed, packedSize, rawSize);
}

}  // namespace kestrum
