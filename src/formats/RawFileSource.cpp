#include "formats/RawFileSource.h"

#include "base/CDTime.h"
#include "base/Exception.h"

namespace kestrum {

RawFileSource::RawFileSource(const std::string& name) : name_(name) {
  ImageFile::Failure failure;
  if (!file_.open({name}, &failure)) throwError(site::imageFileMissing, failure.message, failure.detail);
  // At most kMaxImageBytes, so the count fits.
  sectors_ = static_cast<uint32_t>((file_.size() + kSectorSize - 1) / kSectorSize);
}

void RawFileSource::read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control) {
  (void)control;  // one read of the file: nothing to give up part way
  const size_t bytes = size_t{count} * kSectorSize;
  ImageFile::ReadFault fault;
  const size_t got = file_.readAt(uint64_t{first} * kSectorSize, out, bytes, &fault);
  // Only the file's end may cut the read short, and past it every byte is zero; a fault
  // inside the file loses the sectors from the first one not read whole.
  if (!fault.occurred) return;
  const uint32_t lost = first + static_cast<uint32_t>(got / kSectorSize);
  throwError(site::imageFileUnreadable, "Cannot read file: " + fault.fileName,
             "sectors " + CDTime::fromFrames(kLeadInFrames + lost).msfText() + " to " +
                 CDTime::fromFrames(kLeadInFrames + first + count - 1).msfText() + ": " + fault.reason);
}

}  // namespace kestrum
