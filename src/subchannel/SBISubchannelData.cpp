#include "subchannel/SBISubchannelData.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/Exception.h"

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
  std::ifstream in;
  // A short read is the normal end of the file; only real read errors throw.
  in.exceptions(std::ios::badbit);
  try {
    in.open(fileName, std::ios::binary);
    if (!in.is_open()) {
      throwError(site::sbiUnreadable, "Error reading SBI file", std::strerror(errno));
    }
    char header[4];
    if (!in.read(header, sizeof header)) return;
    if (std::memcmp(header, "SBI", 4) != 0) {
      throwError(site::notAnSbiFile, fileName + " isn't an SBI file");
    }
    uint8_t head[4];
    uint8_t data[10];
    while (in.read(reinterpret_cast<char*>(head), sizeof head)) {
      Payload payload{};
      if (!payloadOf(head[3], payload)) throwError(site::sbiUnknownBufferType, "Unknown buffer type in SBI file");
      if (!in.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(payload.size))) break;
      const CDTime t(fromBCD(head[0]), fromBCD(head[1]), fromBCD(head[2]));
      Record record = computedRecord(t);
      std::memcpy(record.data() + payload.offset, data, payload.size);
      store(t, record);
    }
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& e) {
    throwError(site::sbiUnreadable, "Error reading SBI file", e.what());
  }
}

}  // namespace kestrum
