/*
 * Binds the block codec to the secm format: opening goes through openCompressed with this format's
 * own two numbers, and both block calls pass their arguments on unchanged.
 */
#include "image/ECMIndexFileInterface.h"

#include "codec/BlockCodec.h"

namespace kestrum {

void ECMIndexFileInterface::openFile(const std::string& name) { openCompressed(name, 5, 915); }

void ECMIndexFileInterface::compressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) {
  kestrum::compressBlock(BlockFormat::secm, raw, packed, rawSize, packedSize);
}

void ECMIndexFileInterface::decompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize,
                                            uint32_t& rawSize) {
  kestrum::decompressBlock(BlockFormat::secm, raw, packed, packedSize, rawSize);
}

}  // namespace kestrum
