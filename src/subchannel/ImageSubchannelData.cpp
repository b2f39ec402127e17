#include "subchannel/ImageSubchannelData.h"

#include <cstring>

#include "base/Exception.h"
#include "drive/Disc.h"

namespace kestrum {

void ImageSubchannelData::seek(const CDTime& time) {
  try {
    disc_.readSubchannel(time, getBuffer());
  } catch (const std::exception&) {
    std::memset(getBuffer(), 0, kSubchannelSize);
  }
}

}  // namespace kestrum
