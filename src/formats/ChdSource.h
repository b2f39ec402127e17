#pragma once
// A CHD of a CD, as chdman createcd writes it. The disc is the CHD's tracks back to back,
// each as many frames as the CHD stores for it (a pregap that was in the image is stored, and
// so read; one that was not is not on the disc), chdman's padding of each track to 4 frames
// left out. Audio is stored big-endian and served little-endian. The stored subchannel is
// served as channels P to W (RW as stored, RW_RAW de-interleaved). The ChdFile keeps the hunks
// it restored: a lock of the source's own guards it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "formats/SectorSource.h"
#include "chd/ChdFile.h"
#include "platform/FairMutex.h"

namespace kestrum {

class ChdSource final : public SectorSource {
 public:
  // Raises what ChdFile raises: the file's name and what is wrong with it.
  // parentFolders: where a child CHD's parent is looked for after the child's own folder.
  explicit ChdSource(const std::string& name, const std::vector<std::string>& parentFolders = {});

  uint32_t sectorCount() const override { return sectors_; }
  uint32_t runLength() const override { return framesPerHunk_; }
  void read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control = {}) override;
  bool hasSubchannel() const override;
  void readSubchannel(uint32_t sector, uint8_t* out) override;
  std::vector<StoredTrack> storedTracks() const override;
  const std::string& fileName() const override { return name_; }
  const char* formatName() const override { return "CHD"; }

  // The CHD's header and track list, for the tool (not for reads: those go through read()).
  const ChdFile& chdFile() const { return *chd_; }

 private:
  struct Extent {
    uint32_t firstSector;  // on the disc, counted from 00:02:00
    uint64_t chdFrame;     // its first frame in the CHD
    uint32_t frames;
    uint32_t storedPregap;
    int32_t number;
    bool audio;
    bool mode1Data;  // 2048 bytes of user data a frame: served as whole Mode 1 sectors
    chd::SubchannelType subchannel;
  };
  // The extent that holds sector (below sectorCount()).
  const Extent& extentOf(uint32_t sector) const;

  std::string name_;
  FairMutex mutex_;  // the ChdFile's restored hunks, taken in turn by the threads that read
  std::unique_ptr<ChdFile> chd_;
  std::vector<Extent> extents_;
  uint32_t sectors_ = 0;
  uint32_t framesPerHunk_ = 1;
};

}  // namespace kestrum
