#pragma once

#include <cstdint>

#include "subchannel/SubchannelCache.h"
#include "subchannel/SubchannelData.h"
#include "platform/RegularFile.h"

namespace kestrum {

// A .sub file: raw 96-byte records from disc time 00:02:00 on, read on demand from the
// file kept open, through a least-recently-used cache.
class SUBSubchannelData : public SubchannelData {
 public:
  // cacheRecords: the records its cache keeps (0 keeps 1).
  explicit SUBSubchannelData(uint32_t cacheRecords = 1) : cache(cacheRecords) {}
  // A file that exists but cannot be read, or is not a regular file, is an error.
  void openFile(const std::string& fileName) override;
  // Whatever the file cannot give (a time before 00:02:00 or past its end, a record cut
  // short) is computed; bytes a short read delivered stay.
  void seek(const CDTime& time) override;

  const SubchannelCache& getCache() const { return cache; }

 private:
  RegularFile file;
  SubchannelCache cache;
};

}  // namespace kestrum
