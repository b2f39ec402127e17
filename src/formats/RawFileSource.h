#pragma once
// One raw file of a disc: a bare image, a file a cue sheet names, a CloneCD .img. Sectors are
// stored back to back from byte 0; a partial last sector counts as a sector, its missing
// bytes zeros. Reads go straight to the file (pread): nothing is kept between them, so two
// threads may read at once.
#include <cstdint>
#include <string>

#include "formats/SectorSource.h"
#include "image/ImageFile.h"

namespace kestrum {

class RawFileSource final : public SectorSource {
 public:
  // Raises "Cannot open file: " (or "Image too large: ") naming the file and why.
  explicit RawFileSource(const std::string& name);

  uint32_t sectorCount() const override { return sectors_; }
  // A file that fails or has shrunk since it was opened raises "Cannot read file: " with the
  // system's reason and the sectors lost (counted from 00:02:00 of this file).
  void read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control = {}) override;
  const std::string& fileName() const override { return name_; }
  const char* formatName() const override { return "raw"; }
  uint64_t restoredBytes() const override { return file_.size(); }
  uint64_t fileReads() const override { return file_.readCount(); }

 private:
  std::string name_;
  ImageFile file_;
  uint32_t sectors_ = 0;
};

}  // namespace kestrum
