#pragma once
// ".elzma" tracks: blocks of 200 sectors, ECM, then LZMA.
#include "codec/BlockCodec.h"
#include "image/CompressedFileInterface.h"

namespace kestrum {

class LZMAIndexFileInterface : public CompressedFileInterface {
 public:
  LZMAIndexFileInterface() : CompressedFileInterface(kestrum::sectorsPerBlock(BlockFormat::elzma)) {}
  void openFile(const std::string& name) override;
  void compressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) override;
  void decompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) override;
  std::vector<uint8_t> buildIndex(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& sizes) override {
    return indexBytes(offsets, sizes);
  }
};

}  // namespace kestrum
