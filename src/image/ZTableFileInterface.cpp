/*
 * Ties opening, packing and unpacking of a track to the ez block format, leaving the work to the
 * shared block codec.
 */
#include "image/ZTableFileInterface.h"

#include "codec/BlockCodec.h"

namespace kestrum {

void ZTableFileInterface::openFile(const std::string& name) { openCompressed(name, 3, 275); }

void ZTableFileInterface::compressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) {
  // Qualified because the member of the same name hides the codec's function.
  kestrum::compressBlock(BlockFormat::ez, raw, packed, rawSize, packedSize);
}

void ZTableFileInterface::decompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) {
  kestrum::decompressBlock(BlockFormat::ez, raw, packed, packedSize, rawSize);
}

}  // namespace kestrum
