#include "subchannel/SubchannelCache.h"

namespace kestrum {

SubchannelCache::SubchannelCache(uint32_t records) : LruCache<kSubchannelSize>(records == 0 ? 1 : records) {}

}  // namespace kestrum
