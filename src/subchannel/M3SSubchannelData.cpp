#include "subchannel/M3SSubchannelData.h"

#include <cstring>
#include <vector>

#include "base/Exception.h"
#include "platform/RegularFile.h"

namespace kestrum {

void M3SSubchannelData::openFile(const std::string& fileName) {
  RegularFile in;
  std::vector<uint8_t> bytes(size_t{kRecordCount} * kRecordSize);
  int64_t read = -1;
  if (in.open(fileName)) read = in.readAt(0, bytes.data(), bytes.size());
  if (read < 0) throwError(site::m3sUnreadable, "Error reading M3S file", fileName + ": " + in.error());
  if (read < static_cast<int64_t>(bytes.size())) {
    throwError(site::m3sUnreadable, "Error reading M3S file",
                   fileName + " holds " + std::to_string(read) + " bytes; it needs " + std::to_string(bytes.size()) +
                       " (" + std::to_string(kRecordCount) + " records of " + std::to_string(kRecordSize) + ")");
  }
  CDTime t(3, 0, 0);
  for (uint32_t k = 0; k < kRecordCount; ++k) {
    Record record = computedRecord(t);
    std::memcpy(record.data() + kQOffset, bytes.data() + size_t{k} * kRecordSize, kRecordSize);
    store(t, record);
    t = t + oneFrame();
  }
}

}  // namespace kestrum
