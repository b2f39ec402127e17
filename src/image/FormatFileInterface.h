#pragma once
// The five compressed track readers differ only in their block codec and in the line that
// reports a missing index: one template serves them all.
#include <string>

#include "base/ErrorSites.h"
#include "codec/BlockCodec.h"
#include "image/CompressedFileInterface.h"

namespace kestrum {

template <BlockFormat Format, const ErrorSite& IndexSite>
class FormatFileInterface : public CompressedFileInterface {
 public:
  FormatFileInterface() : CompressedFileInterface(kestrum::sectorsPerBlock(Format)) {}
  void openFile(const std::string& name) override {
    openCompressed(name, std::char_traits<char>::length(formatExtension(Format)), IndexSite);
  }
  void compressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) override {
    kestrum::compressBlock(Format, raw, packed, rawSize, packedSize);
  }
  void decompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) override {
    kestrum::decompressBlock(Format, raw, packed, packedSize, rawSize);
  }
  std::vector<uint8_t> buildIndex(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& sizes) override {
    return indexBytes(offsets, sizes);
  }
};

}  // namespace kestrum
