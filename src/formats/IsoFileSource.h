#pragma once
// An ISO image: the 2048 bytes of user data of each sector of a disc of one Mode 1 data track,
// back to back (as chdman reads a .iso). Each sector is served whole, as a drive reads it:
// sync, header with its disc time, the data, EDC and parity made from the data.
#include <cstdint>
#include <string>

#include "formats/SectorSource.h"
#include "image/ImageFile.h"

namespace kestrum {

class IsoFileSource final : public SectorSource {
 public:
  // Raises "Cannot open file: " naming the file and why.
  explicit IsoFileSource(const std::string& name);

  uint32_t sectorCount() const override { return sectors_; }
  void read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control = {}) override;
  const std::string& fileName() const override { return name_; }
  const char* formatName() const override { return "ISO"; }
  uint64_t restoredBytes() const override { return file_.size(); }
  uint64_t fileReads() const override { return file_.readCount(); }

  // True when a file named .iso is an ISO image: a whole number of 2048-byte sectors, not
  // beginning with a raw sector's sync field, and either not a whole number of raw 2352-byte
  // sectors or with an ISO-9660 volume descriptor ("CD001" in sector 16).
  static bool recognises(const std::string& name);
  // The same for a file of any other name, which must also have the volume descriptor and
  // cannot be a whole number of raw sectors: nothing a raw image could be.
  static bool recognisesByContent(const std::string& name);

 private:
  std::string name_;
  ImageFile file_;
  uint32_t sectors_ = 0;
};

}  // namespace kestrum
