#pragma once
// CHD images of CDs. The disc is the CHD's tracks back to back from 00:02:00, each as many
// frames as the CHD stores for it (a pregap that was in the image is stored, and so read;
// one that was not is not on the disc, as with a cue sheet's PREGAP). A track starts at its
// INDEX 01, after its stored pregap. Audio is stored big-endian and served little-endian.
// The window is the rest of the hunk that holds the sector asked for, within its track.
#include <memory>
#include <string>
#include <vector>

#include "image/ChdFile.h"
#include "image/FileInterface.h"

namespace kestrum {

class ChdFileInterface : public FileInterface {
 public:
  ChdFileInterface() : FileInterface(0) {}
  void openFile(const std::string& name) override;

  std::vector<Track> imageTracks() const override;
  bool hasSubchannel() const override;
  void readSubchannel(const CDTime& t, uint8_t* out) override;

  ChdFile& chdFile() { return *chd_; }

 protected:
  void seekUnbuffered(const CDTime& t) override;

 private:
  struct Extent {
    uint32_t discFrame;   // first frame on the disc, counted from 00:02:00
    uint64_t chdFrame;    // its frame in the CHD
    uint32_t frames;
    bool audio;
    chd::SubchannelType subchannel;
  };
  // The extent that holds disc frame f (f below the end of the disc).
  const Extent& extentOf(uint32_t f) const;

  std::unique_ptr<ChdFile> chd_;
  std::vector<Extent> extents_;
};

}  // namespace kestrum
