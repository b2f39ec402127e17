#include "drive/RunMap.h"

#include <algorithm>
#include <string>

#include "base/Exception.h"

namespace kestrum {

RunMap::RunMap(const std::vector<std::unique_ptr<SectorSource>>& sources) {
  uint64_t discSectors = 0;
  for (const auto& source : sources) {
    const uint32_t count = source->sectorCount();
    const uint32_t length = source->runLength() > 1 ? source->runLength() : kPlainRunLength;
    if (discSectors + count >= UINT32_MAX) {
      throw Exception("The disc's files hold more sectors than a disc can: " + source->fileName());
    }
    sourceFirst_.push_back(static_cast<uint32_t>(discSectors));
    sourceRunBase_.push_back(static_cast<uint32_t>(runs_.size()));
    runLength_.push_back(length);
    for (uint32_t first = 0; first < count; first += std::min(length, count - first)) {
      const uint32_t n = std::min(length, count - first);
      runs_.push_back({static_cast<uint32_t>(sourceFirst_.size() - 1), first, n,
                       static_cast<uint32_t>(discSectors + first)});
      largestRun_ = std::max(largestRun_, n);
    }
    discSectors += count;
  }
  sectorCount_ = static_cast<uint32_t>(discSectors);
}

uint32_t RunMap::runOf(uint32_t sector) const {
  // The last source that begins at or before the sector: it holds it (an empty source begins
  // where the next one does, so it is never the last such).
  const size_t source = static_cast<size_t>(std::upper_bound(sourceFirst_.begin(), sourceFirst_.end(), sector) -
                                            sourceFirst_.begin()) - 1;
  return sourceRunBase_[source] + (sector - sourceFirst_[source]) / runLength_[source];
}

}  // namespace kestrum
