#pragma once
// A compressed track (.ez .ebz .elzma .elzo .secm): a data file of blocks of S sectors, each
// compressed on its own, and an index of little-endian 32-bit offsets (one per block, then the
// end of the last block): the data file + ".index", else the data file less its format
// extension + ".track". The track is exactly as long as the file it was made from: the last
// block says how many sectors it holds (at open its codec's step is run and its ECM record
// headers counted, without rebuilding its sectors).
//
// A read decodes the blocks it needs on the caller's thread (decompression, then ECM). A
// block is served only once decoded whole and found sound; a damaged block raises its error
// on every read that needs it. The decoder state and the buffers of a read (a "scratch") are
// made at the first read, kept for the next, one for each thread reading at the same moment
// (two kept at most), and freed by release() (one in use then, when its read ends). No
// thread of its own.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codec/CompressedFormats.h"
#include "formats/ScratchPool.h"
#include "formats/SectorSource.h"
#include "image/ImageFile.h"

namespace kestrum {

class CompressedTrackSource final : public SectorSource {
 public:
  // Opens the data file `name` of the format of that row. Raises "Cannot open file: " for a
  // data or index file that is not there, "Damaged index file: " for an index that cannot
  // describe the data file, "Seek past end of compressed track" for an index of no block, and
  // the last block's damaged-block error when it does not restore (damage inside its sectors'
  // data shows when they are read).
  CompressedTrackSource(const std::string& name, const CompressedFormat& format);
  ~CompressedTrackSource() override;

  uint32_t sectorCount() const override { return sectors_; }
  uint32_t runLength() const override { return sectorsPerBlock_; }
  bool takesHelp() const override { return format_.codec->takesHelp(); }
  void read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control = {}) override;
  const std::string& fileName() const override { return name_; }
  const char* formatName() const override { return format_.extension(); }
  uint64_t restoredBytes() const override { return restoredBytes_; }
  void release() override;
  uint64_t fileReads() const override { return file_.readCount(); }

  const std::string& indexFileName() const { return indexName_; }
  uint32_t blockCount() const { return static_cast<uint32_t>(offsets_.size() - 1); }
  // Where block i starts in the data file (i up to blockCount(): the end of the last block).
  uint32_t blockOffset(uint32_t i) const { return offsets_.at(i); }
  const CompressedFormat& format() const { return format_; }
  // For tests and benchmarks: the scratches kept now.
  size_t scratchesKept() const;

 private:
  struct Scratch;

  void readIndex();
  void checkIndex();
  // Decodes block into raw (capacity bytes: the block's sectors); zeros after what it
  // restores. Returns the bytes restored. Raises the damaged-block error, "Cannot read file"
  // when the data file fails, or SectorReadAbandoned.
  uint32_t decodeBlock(uint32_t block, uint8_t* raw, uint32_t capacity, Scratch& scratch,
                       const SectorReadControl& control);
  // The bytes the last block restores to, for the track's length.
  uint32_t restoreLastBlock();

  const std::string name_;
  const CompressedFormat& format_;
  const uint32_t sectorsPerBlock_;
  ImageFile file_;
  std::string indexName_;
  std::vector<uint32_t> offsets_;
  uint32_t sectors_ = 0;
  uint64_t restoredBytes_ = 0;

  ScratchPool<Scratch> scratches_;
};

}  // namespace kestrum
