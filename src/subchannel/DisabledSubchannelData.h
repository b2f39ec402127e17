#pragma once
#include "subchannel/SubchannelData.h"

namespace kestrum {

// Subchannel data switched off by the user: no buffer, and nothing to do.
class DisabledSubchannelData : public SubchannelData {
 public:
  DisabledSubchannelData();
  void openFile(const std::string& fileName) override;
  void seek(const CDTime& time) override;
};

}  // namespace kestrum
