/*
 * Stores and restores blocks in the ebz format by handing both directions to the shared block
 * codec.
 */
#include "image/BZIndexFileInterface.h"

#include "codec/BlockCodec.h"

namespace kestrum {

void BZIndexFileInterface::openFile(const std::string& name) { openCompressed(name, 4, 448); }

void BZIndexFileInterface::compressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) {
  // The qualifier reaches the free function; unqualified, the name would find this member first.
  kestrum::compressBlock(BlockFormat::ebz, raw, packed, rawSize, packedSize);
}

void BZIndexFileInterface::decompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize,
                                           uint32_t& rawSize) {
  kestrum::decompressBlock(BlockFormat::ebz, raw, packed, packedSize, rawSize);
}

}  // namespace kestrum
