#include "image/UncompressedFileInterface.h"

#include <algorithm>
#include <cstring>

#include "base/Exception.h"

namespace kestrum {

void UncompressedFileInterface::seekUnbuffered(const CDTime& t) {
  // Times before 00:02:00 lie before the file: their sectors read as zeros, never as a
  // negative offset. The window may reach past the image's end, which reads as zeros too:
  // a short read there is expected, and seek never serves a sector past the end.
  const int64_t firstFrame = int64_t{t.getAbsoluteFrame()} - kLeadInFrames;
  const size_t windowBytes = windowBuffer.size();
  const size_t before = firstFrame >= 0 ? 0 : std::min(windowBytes, static_cast<size_t>(-firstFrame) * kSectorSize);
  std::memset(windowBuffer.data(), 0, before);
  ImageFile::ReadFault fault;
  size_t got = windowBytes - before;
  if (got > 0) {
    const uint64_t from = firstFrame >= 0 ? static_cast<uint64_t>(firstFrame) * kSectorSize : 0;
    got = file.readAt(from, windowBuffer.data() + before, windowBytes - before, &fault);
  }
  // A read that stopped inside the image keeps only the whole sectors before the fault; the
  // sectors after them are read again, and fail again, when they are asked for.
  const uint32_t sound = fault.occurred ? static_cast<uint32_t>((before + got) / kSectorSize) : bufferFrames;
  if (sound == 0) {
    const uint32_t windowLast = t.getAbsoluteFrame() + bufferFrames - 1;
    const uint32_t last = std::min(windowLast, length.getAbsoluteFrame() - 1);
    throwError(site::imageFileUnreadable, "Cannot read file: " + fault.fileName,
               "sectors " + t.msfText() + " to " + CDTime::fromFrames(last).msfText() + ": " + fault.reason);
  }
  currentSector = windowBuffer.data();
  windowStart = t;
  windowEnd = t + CDTime::fromFrames(sound);
}

}  // namespace kestrum
