#include "image/MultiFileInterface.h"

#include <algorithm>

#include "base/Exception.h"

namespace kestrum {

namespace {

// Sectors a reader serves: a partial last sector of a plain file counts as one.
uint32_t sectorsOf(const FileInterface& reader) {
  const uint32_t bytes = reader.length.getAbsoluteByte() - leadIn().getAbsoluteByte();
  return (bytes + kSectorSize - 1) / kSectorSize;
}

}  // namespace

void MultiFileInterface::openReaders(std::vector<std::unique_ptr<FileInterface>> readers) {
  if (readers.empty()) throwError(site::imageFileMissing, "No file to open");
  parts = std::move(readers);
  firstFrames.clear();
  listed.clear();
  uint64_t sectors = 0;
  for (const auto& part : parts) {
    part->cacheMode = 0;  // the disc's cache, if any, is this reader's
    firstFrames.push_back(static_cast<uint32_t>(sectors));
    const uint32_t count = sectorsOf(*part);
    listed.push_back(ImageFile::Part{part->getFileName(), sectors * kSectorSize, uint64_t{count} * kSectorSize});
    sectors += count;
    if (sectors * kSectorSize > kMaxImageBytes || sectors * kSectorSize + leadIn().getAbsoluteByte() > UINT32_MAX) {
      throwError(site::discTooLarge, "Image too large: " + parts.front()->getFileName(),
                 "its " + std::to_string(parts.size()) + " files hold more than " + std::to_string(kMaxImageBytes) +
                     " bytes together (" + part->getFileName() + " reaches past it); disc times address at most " +
                     std::to_string(kMaxImageBytes) + " bytes (255:59:74)");
    }
  }
  for (const auto& part : parts) part->rest();  // until it is read
  active = parts.size();
  fileName = parts.front()->getFileName();
  length = CDTime::fromFrames(static_cast<uint32_t>(sectors) + kLeadInFrames);
  invalidateWindow();
}

void MultiFileInterface::seekUnbuffered(const CDTime& t) {
  // Times before 00:02:00 belong to the first file, which answers them as it does alone.
  size_t i = 0;
  uint32_t frame = t.getAbsoluteFrame();
  if (frame >= kLeadInFrames) {
    const uint32_t sector = frame - kLeadInFrames;
    i = static_cast<size_t>(std::upper_bound(firstFrames.begin(), firstFrames.end(), sector) - firstFrames.begin()) - 1;
    frame = sector - firstFrames[i] + kLeadInFrames;
  }
  if (i != active) {
    if (active < parts.size()) parts[active]->rest();
    active = i;
  }
  FileInterface& part = *parts[i];
  part.seek(CDTime::fromFrames(frame));
  // The window stays empty, so every seek comes here and the part's own window answers.
  currentSector = part.getBuffer();
}

}  // namespace kestrum
