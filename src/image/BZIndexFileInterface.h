#pragma once
// ".ebz" tracks: blocks of 150 sectors, ECM, then bzip2.
#include "codec/BlockCodec.h"
#include "image/CompressedFileInterface.h"

namespace kestrum {

class BZIndexFileInterface : public CompressedFileInterface {
 public:
  BZIndexFileInterface() : CompressedFileInterface(kestrum::sectorsPerBlock(BlockFormat::ebz)) {}
  void openFile(const std::string& name) override;
  void compressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) override;
  void decompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) override;
  std::vector<uint8_t> buildIndex(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& sizes) override {
    return indexBytes(offsets, sizes);
  }
};

}  // namespace kestrum
