#pragma once
// A compressed track: a data file of blocks of S sectors, each compressed on its own, and
// an index file of little-endian 32-bit offsets (one per block plus the end of the last
// block). The window is one decompressed block. For a data file D the index is D + ".index",
// else D less its format extension + ".track".
//
// A reader that is never opened serves the compression tool: compressBlock, decompressBlock
// and buildIndex use no state of the object.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorSites.h"
#include "codec/BlockCodec.h"
#include "image/FileInterface.h"

namespace kestrum {

class DecodeAheadWorker;

class CompressedFileInterface : public FileInterface {
 public:
  explicit CompressedFileInterface(uint32_t sectorsPerBlock);
  ~CompressedFileInterface() override;

  // raw: rawSize bytes of raw sectors (1 to S of them); packedSize: capacity in, stored length out.
  virtual void compressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) = 0;
  // packed: one stored block of packedSize bytes; rawSize: capacity in, restored length out.
  virtual void decompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) = 0;
  // The bytes of the index file for blocks at these offsets with these stored sizes (at least one).
  virtual std::vector<uint8_t> buildIndex(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& sizes) = 0;

  uint32_t getSectorsPerBlock() const { return sectorsPerBlock; }
  // Number of stored blocks (after openFile).
  uint32_t blockCount() const { return blockOffsets.empty() ? 0 : static_cast<uint32_t>(blockOffsets.size() - 1); }
  // Byte offset of block i in the data file (i up to blockCount(), the end of the data).
  uint32_t blockOffset(uint32_t i) const { return blockOffsets.at(i); }
  // The index file that openFile read.
  const std::string& getIndexFileName() const { return indexFileName; }
  // The worker that decodes ahead (after openFile), or null.
  DecodeAheadWorker* decodeAhead() const { return aheadWorker.get(); }
  void rest() override;

 protected:
  // Loads the block that holds t; "Seek past end of compressed track" when there is none.
  void seekUnbuffered(const CDTime& t) override;
  // openFile of the five formats: extensionLength is the length of the format's extension,
  // indexSite the site reported when the index file cannot be opened or is damaged. Blocks are
  // decoded by a worker that decodes ahead; the last block, read here to learn the track's
  // length, is then the first that the reader's own codec state decodes, so that later reads
  // (also the audio callback's) find it ready and allocate nothing.
  void openCompressed(const std::string& name, size_t extensionLength, const ErrorSite& indexSite, BlockFormat format);
  // The index file bytes shared by every format: the offsets, then the end of the last block.
  static std::vector<uint8_t> indexBytes(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& sizes);

  std::vector<uint32_t> blockOffsets;
  uint32_t sectorsPerBlock;
  std::string indexFileName;

 private:
  uint32_t lastRestoredBytes = 0;  // what the last block load restored
  std::unique_ptr<DecodeAheadWorker> aheadWorker;
  BlockFormat blockFormat{};

  void startDecodeAhead(BlockFormat format);
  void readIndex(const std::string& name, size_t extensionLength, const ErrorSite& indexSite);
  void checkIndex(const ErrorSite& indexSite);
};

}  // namespace kestrum
