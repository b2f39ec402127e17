#include "subchannel/ComputedQ.h"

#include <cstring>

#include "subchannel/SubchannelData.h"

namespace kestrum {

void writeComputedQ(uint8_t* buffer, const CDTime& t) {
  const CDTime start = leadIn();
  CDTime relative = t < start ? start - t : t - start;
  CDTime absolute = t;
  uint8_t* q = buffer + kQOffset;
  q[0] = 0x41;
  q[1] = 0x01;
  q[2] = 0x01;
  std::memcpy(q + 3, relative.getMSFbuf(msfBCD), 3);
  q[6] = 0;
  std::memcpy(q + 7, absolute.getMSFbuf(msfBCD), 3);
}

}  // namespace kestrum
