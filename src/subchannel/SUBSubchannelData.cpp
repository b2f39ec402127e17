#include "subchannel/SUBSubchannelData.h"


namespace kestrum {

void SUBSubchannelData::openFile(const std::string& fileName) {
  file.open(fileName, std::ios::binary);
  // A file that cannot be opened makes every seek fall back to the computed Q rather than
  // failing the open of the disc; exceptions() would throw at once on the failed state.
  file.clear();
  file.exceptions(std::ios::failbit | std::ios::badbit);
}

void SUBSubchannelData::seek(const CDTime& time) {
  uint8_t* buffer = getBuffer();
  if (cache.lookup(time, buffer)) return;
  if (time.getAbsoluteFrame() < kLeadInFrames) {
    computeQ(buffer, time);
    return;
  }
  try {
    file.clear();
    file.seekg(static_cast<std::streamoff>(time.getAbsoluteFrame() - kLeadInFrames) *
               static_cast<std::streamoff>(kSubchannelSize));
    file.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(kSubchannelSize));
    cache.insert(time, buffer);
  } catch (...) {
    computeQ(buffer, time);
  }
}

}  // namespace kestrum
