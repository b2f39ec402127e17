#include "image/UncompressedFileInterface.h"

#include <algorithm>
#include <cstring>

namespace kestrum {

void UncompressedFileInterface::seekUnbuffered(const CDTime& t) {
  // Times before 00:02:00 lie before the file: their sectors read as zeros, never as a
  // negative offset. The window may reach past the image's end, which reads as zeros too:
  // a short read is expected here, and seek never serves a sector past the end.
  const int64_t firstFrame = int64_t{t.getAbsoluteFrame()} - kLeadInFrames;
  const size_t windowBytes = windowBuffer.size();
  if (firstFrame >= 0) {
    (void)file.readAt(static_cast<uint64_t>(firstFrame) * kSectorSize, windowBuffer.data(), windowBytes);
  } else {
    const size_t before = std::min(windowBytes, static_cast<size_t>(-firstFrame) * kSectorSize);
    std::memset(windowBuffer.data(), 0, before);
    if (before < windowBytes) (void)file.readAt(0, windowBuffer.data() + before, windowBytes - before);
  }
  currentSector = windowBuffer.data();
  windowStart = t;
  windowEnd = t + CDTime::fromFrames(bufferFrames);
}

}  // namespace kestrum
