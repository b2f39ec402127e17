#include "subchannel/SUBSubchannelData.h"

#include "base/Exception.h"

namespace kestrum {

void SUBSubchannelData::openFile(const std::string& fileName) {
  if (!file.open(fileName)) throwError(site::subFileUnreadable, "Cannot open file: " + fileName, file.error());
}

void SUBSubchannelData::seek(const CDTime& time) {
  uint8_t* buffer = getBuffer();
  if (cache.lookup(time, buffer)) return;
  if (time.getAbsoluteFrame() < kLeadInFrames) {
    computeQ(buffer, time);
    return;
  }
  const uint64_t offset = uint64_t{time.getAbsoluteFrame() - kLeadInFrames} * kSubchannelSize;
  if (file.readAt(offset, buffer, kSubchannelSize) == static_cast<int64_t>(kSubchannelSize)) {
    cache.insert(time, buffer);
  } else {
    computeQ(buffer, time);
  }
}

}  // namespace kestrum
