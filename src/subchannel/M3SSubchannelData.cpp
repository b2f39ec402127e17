#include "subchannel/M3SSubchannelData.h"

#include <cstring>
#include <fstream>

#include "base/Exception.h"

namespace kestrum {

void M3SSubchannelData::openFile(const std::string& fileName) {
  std::ifstream in;
  in.exceptions(std::ios::failbit | std::ios::badbit);
  try {
    in.open(fileName, std::ios::binary);
    CDTime t(3, 0, 0);
    for (uint32_t k = 0; k < kRecordCount; ++k) {
      char data[kRecordSize];
      in.read(data, sizeof data);
      Record record = computedRecord(t);
      std::memcpy(record.data() + kQOffset, data, sizeof data);
      store(t, record);
      t = t + oneFrame();
    }
  } catch (const std::exception& e) {
    throwError(site::m3sUnreadable, "Error reading M3S file", e.what());
  }
}

}  // namespace kestrum
