#pragma once
// The .sub source's cache: the reader's least-recently-used cache with 96-byte records.
#include <cstdint>

#include "image/LruCache.h"
#include "subchannel/SubchannelData.h"

namespace kestrum {

class SubchannelCache : public LruCache<kSubchannelSize> {
 public:
  // records: how many it keeps; 0 keeps 1.
  explicit SubchannelCache(uint32_t records);
};

}  // namespace kestrum
