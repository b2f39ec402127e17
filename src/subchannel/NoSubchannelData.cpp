#include "subchannel/NoSubchannelData.h"

#include "subchannel/ComputedQ.h"

namespace kestrum {

void NoSubchannelData::openFile(const std::string&) {}

void NoSubchannelData::seek(const CDTime& time) { writeComputedQ(getBuffer(), time); }

}  // namespace kestrum
