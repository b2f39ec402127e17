#include "formats/IsoFileSource.h"

#include <cstring>
#include <vector>

#include "base/CDTime.h"
#include "base/Exception.h"
#include "codec/Mode1Sector.h"
#include "platform/RegularFile.h"

namespace kestrum {

namespace {

constexpr uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

// What an ISO image is recognised by.
struct IsoFacts {
  bool wholeSectors = false;  // of 2048 bytes, and not beginning with a raw sector's sync field
  bool wholeRawSectors = false;
  bool descriptor = false;
};

IsoFacts isoFacts(const std::string& name) {
  IsoFacts facts;
  RegularFile file;
  if (!file.open(name)) return facts;
  const uint64_t size = file.size();
  if (size == 0 || size % kMode1DataSize != 0) return facts;
  uint8_t start[sizeof(kSync)] = {};
  if (file.readAt(0, start, sizeof(start)) == static_cast<int64_t>(sizeof(start)) &&
      std::memcmp(start, kSync, sizeof(kSync)) == 0) {
    return facts;  // raw sectors
  }
  facts.wholeSectors = true;
  facts.wholeRawSectors = size % kSectorSize == 0;
  uint8_t id[5] = {};
  facts.descriptor = file.readAt(16 * kMode1DataSize + 1, id, sizeof(id)) == static_cast<int64_t>(sizeof(id)) &&
                     std::memcmp(id, "CD001", 5) == 0;
  return facts;
}

}  // namespace

bool IsoFileSource::recognises(const std::string& name) {
  const IsoFacts facts = isoFacts(name);
  return facts.wholeSectors && (!facts.wholeRawSectors || facts.descriptor);
}

bool IsoFileSource::recognisesByContent(const std::string& name) {
  const IsoFacts facts = isoFacts(name);
  return facts.wholeSectors && !facts.wholeRawSectors && facts.descriptor;
}


IsoFileSource::IsoFileSource(const std::string& name) : name_(name) {
  ImageFile::Failure failure;
  if (!file_.open({name}, &failure)) throwError(site::imageFileMissing, failure.message, failure.detail);
  sectors_ = static_cast<uint32_t>((file_.size() + kMode1DataSize - 1) / kMode1DataSize);
}

void IsoFileSource::read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control) {
  (void)control;
  // The data of every sector first, at the end of out; each is then made whole in place, in
  // order, so a sector is built before its data could be overwritten.
  const size_t bytes = size_t{count} * kMode1DataSize;
  std::vector<uint8_t> data(bytes);
  ImageFile::ReadFault fault;
  const size_t got = file_.readAt(uint64_t{first} * kMode1DataSize, data.data(), bytes, &fault);
  if (fault.occurred) {
    const uint32_t lost = first + static_cast<uint32_t>(got / kMode1DataSize);
    throwError(site::imageFileUnreadable, "Cannot read file: " + fault.fileName,
               "sectors " + CDTime::fromFrames(kLeadInFrames + lost).msfText() + " to " +
                   CDTime::fromFrames(kLeadInFrames + first + count - 1).msfText() + ": " + fault.reason);
  }
  for (uint32_t k = 0; k < count; ++k) {
    buildMode1Sector(kLeadInFrames + first + k, data.data() + size_t{k} * kMode1DataSize,
                     out + size_t{k} * kSectorSize);
  }
}

}  // namespace kestrum
