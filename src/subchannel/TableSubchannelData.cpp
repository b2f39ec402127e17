#include "subchannel/TableSubchannelData.h"

#include <cstring>


namespace kestrum {

void TableSubchannelData::seek(const CDTime& time) {
  const auto it = records.find(time.getAbsoluteByte());
  if (it != records.end()) {
    std::memcpy(getBuffer(), it->second.data(), kSubchannelSize);
  } else {
    computeQ(getBuffer(), time);
  }
}

TableSubchannelData::Record TableSubchannelData::computedRecord(const CDTime& t) const {
  Record record{};
  computeQ(record.data(), t);
  return record;
}

void TableSubchannelData::store(const CDTime& t, const Record& record) {
  // Files list their times in rising order as a rule: the end is then the right place.
  records.insert_or_assign(records.end(), t.getAbsoluteByte(), record);
}

}  // namespace kestrum
