#pragma once
// The reader of one compressed track format: its block codec and its index error site come
// from the table of compressed formats, so one template serves them all.
#include <memory>
#include <string>

#include "codec/CompressedFormats.h"
#include "image/CompressedFileInterface.h"

namespace kestrum {

template <BlockFormat Format>
class FormatFileInterface : public CompressedFileInterface {
 public:
  FormatFileInterface() : CompressedFileInterface(row().sectorsPerBlock()) {}
  void openFile(const std::string& name) override {
    openCompressed(name, std::char_traits<char>::length(row().extension()), row().indexSite, Format);
  }
  void compressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) override {
    row().compressBlock(raw, packed, rawSize, packedSize);
  }
  void decompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) override {
    row().oracleDecompress(raw, packed, packedSize, rawSize);
  }
  std::vector<uint8_t> buildIndex(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& sizes) override {
    return indexBytes(offsets, sizes);
  }

 private:
  static constexpr const CompressedFormat& row() { return compressedFormat(Format); }
};

// A new, unopened reader of the format of that row of the table.
std::unique_ptr<CompressedFileInterface> makeCompressedReader(const CompressedFormat& format);

}  // namespace kestrum
