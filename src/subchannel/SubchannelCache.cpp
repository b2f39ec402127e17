#include "subchannel/SubchannelCache.h"

#include <cstdint>
#include <limits>

#include "image/FileInterface.h"
#include "platform/Settings.h"

namespace kestrum {

namespace {

uint32_t capacityFromSettings() {
  const long value = settingAsInteger(Settings::values["cachesize"]);
  if (value <= 0) return 1;
  constexpr long most = static_cast<long>(std::numeric_limits<uint32_t>::max());
  return static_cast<uint32_t>(value > most ? most : value);
}

}  // namespace

SubchannelCache::SubchannelCache() : LruCache<kSubchannelSize>(capacityFromSettings()) {}

}  // namespace kestrum
