#include "subchannel/SBISubchannelData.h"

#include <cstring>
#include <vector>

#include "base/Exception.h"
#include "platform/RegularFile.h"

namespace kestrum {

namespace {

// Where each record type's payload goes in the 96-byte record, and how long it is.
struct Payload {
  size_t offset;
  size_t size;
};

bool payloadOf(uint8_t type, Payload& payload) {
  switch (type) {
    case 1:
      payload = {kQOffset, 10};
      return true;
    case 2:
      payload = {kQOffset + 3, 3};
      return true;
    case 3:
      payload = {kQOffset + 7, 3};
      return true;
    default:
      return false;
  }
}

}  // namespace

void SBISubchannelData::openFile(const std::string& fileName) {
  // At most a record of 14 bytes for every frame a disc can hold.
  constexpr uint64_t kMaxBytes = uint64_t{256} * 4500 * 14 + 4;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!readRegularFile(fileName, kMaxBytes, bytes, error)) {
    throwError(site::sbiUnreadable, "Error reading SBI file", fileName + ": " + error);
  }
  // A file cut short ends the records; a part record is ignored.
  if (bytes.size() < 4) return;
  if (std::memcmp(bytes.data(), "SBI", 4) != 0) throwError(site::notAnSbiFile, fileName + " isn't an SBI file");
  size_t at = 4;
  while (at + 4 <= bytes.size()) {
    const uint8_t* head = bytes.data() + at;
    Payload payload{};
    if (!payloadOf(head[3], payload)) throwError(site::sbiUnknownBufferType, "Unknown buffer type in SBI file");
    at += 4;
    if (at + payload.size > bytes.size()) break;
    const CDTime t(fromBCD(head[0]), fromBCD(head[1]), fromBCD(head[2]));
    Record record = computedRecord(t);
    std::memcpy(record.data() + payload.offset, bytes.data() + at, payload.size);
    store(t, record);
    at += payload.size;
  }
}

}  // namespace kestrum
