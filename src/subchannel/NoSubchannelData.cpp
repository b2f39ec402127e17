#include "subchannel/NoSubchannelData.h"


namespace kestrum {

void NoSubchannelData::openFile(const std::string&) {}

void NoSubchannelData::seek(const CDTime& time) { computeQ(getBuffer(), time); }

}  // namespace kestrum
