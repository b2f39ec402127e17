#include "subchannel/DisabledSubchannelData.h"

namespace kestrum {

DisabledSubchannelData::DisabledSubchannelData() : SubchannelData(false) {}

void DisabledSubchannelData::openFile(const std::string&) {}

void DisabledSubchannelData::seek(const CDTime&) {}

}  // namespace kestrum
