/*
 * Ties .elzo tracks to the shared compressed reader, with BlockFormat::elzo selecting the codec in
 * both directions.
 */
#include "image/LZOIndexFileInterface.h"

#include "codec/BlockCodec.h"

namespace kestrum {

// 5 counts the characters of ".elzo" with its dot.
void LZOIndexFileInterface::openFile(const std::string& name) { openCompressed(name, 5, 1056); }

void LZOIndexFileInterface::compressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) {
  kestrum::compressBlock(BlockFormat::elzo, raw, packed, rawSize, packedSize);
}

void LZOIndexFileInterface::decompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize,
                                            uint32_t& rawSize) {
  // The qualifier is needed because the member of the same name hides the namespace's function
  // here.
  kestrum::decompressBlock(BlockFormat::elzo, raw, packed, packedSize, rawSize);
}

}  // namespace kestrum
