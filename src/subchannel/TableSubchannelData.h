#pragma once
// The common part of the sources that read their whole file at open (.sbi, .m3s): an
// ordered table of 96-byte records keyed by disc time, served by exact time.
#include <array>
#include <map>

#include "subchannel/SubchannelData.h"

namespace kestrum {

class TableSubchannelData : public SubchannelData {
 public:
  using Record = std::array<uint8_t, kSubchannelSize>;

  // The stored record of exactly that time over the whole buffer; otherwise the computed
  // Q over bytes 12-23, the rest keeping what the last record left there.
  void seek(const CDTime& time) override;

  size_t recordCount() const { return records.size(); }

 protected:
  // A record of zeros with the computed Q of t (CRC included), ready for the file's bytes
  // on top.
  Record computedRecord(const CDTime& t) const;
  // A later record for the same time replaces the earlier one.
  void store(const CDTime& t, const Record& record);

 private:
  std::map<uint32_t, Record> records;  // by absoluteByte
};

}  // namespace kestrum
