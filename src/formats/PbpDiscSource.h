#pragma once
// One disc of a PBP file (formats/PbpLayout.h): its sectors from 00:02:00 to its lead-out,
// read a block of 16 at a time (the natural run), each block restored whole and found to
// hold exactly the bytes its sectors need before any of them is served; a damaged block
// raises its error on every read that needs it. Its tracks are the disc's table of contents,
// with the pregaps PbpLayout.h gives them. Audio sectors are served as the blocks hold them.
// Reads decode on the caller's thread; a scratch (decoder and buffers) for each thread
// reading at once is kept between reads and freed by release().
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "formats/PbpLayout.h"
#include "formats/ScratchPool.h"
#include "formats/SectorSource.h"
#include "platform/RegularFile.h"

namespace kestrum {

class PbpDiscSource final : public SectorSource {
 public:
  // Opens disc `disc` (from 0) of the PBP; a disc past its last opens its first. Raises naming
  // the file for anything PbpLayout.h refuses and for a file that cannot be opened.
  PbpDiscSource(const std::string& name, std::size_t disc);
  ~PbpDiscSource() override;

  uint32_t sectorCount() const override { return layout_.sectors; }
  uint32_t runLength() const override { return pbp::kBlockSectors; }
  void read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control = {}) override;
  std::vector<StoredTrack> storedTracks() const override;
  const std::string& fileName() const override { return name_; }
  const char* formatName() const override { return "PBP"; }
  void release() override;
  uint64_t fileReads() const override { return reads_; }

  std::size_t discCount() const { return discCount_; }
  std::size_t disc() const { return disc_; }
  const pbp::Disc& layout() const { return layout_; }

  // Restores block b whole (for verify): raises its error when damaged.
  void checkBlock(uint32_t b);

 private:
  struct Scratch;
  // Restores block b into out (kBlockBytes), its sectors' bytes checked.
  void decodeBlock(uint32_t b, uint8_t* out, Scratch& scratch);

  const std::string name_;
  RegularFile file_;
  std::size_t discCount_ = 0;
  std::size_t disc_ = 0;
  pbp::Disc layout_;
  ScratchPool<Scratch> scratches_;
  std::atomic<uint64_t> reads_{0};
};

}  // namespace kestrum
