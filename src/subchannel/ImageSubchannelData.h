#pragma once
// Subchannel data stored in the image itself (a CHD made with subchannel data). A frame
// that cannot be read gives zeros: seek never throws.
#include "subchannel/SubchannelData.h"

namespace kestrum {

class Disc;

class ImageSubchannelData : public SubchannelData {
 public:
  // The disc must outlive the source.
  explicit ImageSubchannelData(Disc& disc) : disc_(disc) {}
  void openFile(const std::string&) override {}
  void seek(const CDTime& time) override;

 private:
  Disc& disc_;
};

}  // namespace kestrum
