#pragma once
#include "subchannel/TableSubchannelData.h"

namespace kestrum {

// An .m3s file: 4500 records of 16 bytes for 03:00:00 to 03:59:74, each laid over buffer
// bytes 12-27 (the Q channel with its CRC and the 4 bytes after it). No header.
class M3SSubchannelData : public TableSubchannelData {
 public:
  static constexpr uint32_t kRecordCount = 4500;
  static constexpr size_t kRecordSize = 16;

  // Anything after the 4500th record is not read; a file that ends before it is an error.
  void openFile(const std::string& fileName) override;
};

}  // namespace kestrum
