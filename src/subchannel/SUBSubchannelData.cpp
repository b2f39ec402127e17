#include "subchannel/SUBSubchannelData.h"

#include "base/Exception.h"
#include "subchannel/ComputedQ.h"

namespace kestrum {

void SUBSubchannelData::openFile(const std::string& fileName) {
  if (!file.open(fileName)) reportAndThrow("Cannot open file: " + fileName, file.error(), "SubchannelData", 100);
}

void SUBSubchannelData::seek(const CDTime& time) {
  uint8_t* buffer = getBuffer();
  if (cache.lookup(time, buffer)) return;
  if (time.getAbsoluteFrame() < kLeadInFrames) {
    writeComputedQ(buffer, time);
    return;
  }
  const uint64_t offset = uint64_t{time.getAbsoluteFrame() - kLeadInFrames} * kSubchannelSize;
  if (file.readAt(offset, buffer, kSubchannelSize) == static_cast<int64_t>(kSubchannelSize)) {
    cache.insert(time, buffer);
  } else {
    writeComputedQ(buffer, time);
  }
}

}  // namespace kestrum
