#pragma once
// The .sub source's cache: the reader's least-recently-used cache with 96-byte records.
#include "image/LruCache.h"
#include "subchannel/SubchannelData.h"

namespace kestrum {

class SubchannelCache : public LruCache<kSubchannelSize> {
 public:
  // Capacity from the setting "cachesize" as a decimal integer; text that is no number,
  // 0 or less gives 1.
  SubchannelCache();
};

}  // namespace kestrum
