#pragma once
#include "subchannel/SubchannelData.h"

namespace kestrum {

// No subchannel file beside the image: every seek computes the Q channel.
class NoSubchannelData : public SubchannelData {
 public:
  void openFile(const std::string& fileName) override;
  void seek(const CDTime& time) override;
};

}  // namespace kestrum
