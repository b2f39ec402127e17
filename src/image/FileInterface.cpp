#include "image/FileInterface.h"

#include <cstdlib>
#include <cstring>

#include "base/Exception.h"
#include "platform/Settings.h"

namespace kestrum {

long settingAsInteger(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

namespace {

// Sectors of the cache whose storage the first read sets aside and writes (64 MB as the
// configuration window counts them); a larger cache takes the rest as it fills.
constexpr uint32_t kPreparedCacheSectors = 64 * 445;

}  // namespace

FileInterface::FileInterface(uint32_t frames) : bufferFrames(frames), cache(10) {
  const long capacity = settingAsInteger(Settings::values["cachesize"]);
  cache.setCapacity(capacity > 0 ? static_cast<uint32_t>(capacity) : 0);
  if (bufferFrames != 0) windowBuffer.assign(size_t{bufferFrames} * kSectorSize, 0);
  currentSector = windowBuffer.empty() ? cacheSector.data() : windowBuffer.data();
  window = windowBuffer.data();
  const std::string& mode = Settings::values["cachemode"];
  if (mode == "new") {
    cacheMode = 1;
  } else if (mode == "old") {
    cacheMode = 0;
  }
}

FileInterface::~FileInterface() = default;

void FileInterface::openParts(const std::vector<std::string>& names) {
  ImageFile::Failure failure;
  if (!file.open(names, &failure)) throwError(site::imageFileMissing, failure.message, failure.detail);
  fileName = names.front();
  // Below kMaxImageBytes, so the size fits a disc time.
  length = CDTime(static_cast<uint32_t>(file.size()), absByteType) + leadIn();
  invalidateWindow();
}

void FileInterface::openFile(const std::string& name) { openParts({name}); }

void FileInterface::invalidateWindow() {
  windowStart = CDTime(255, 255, 255);
  windowEnd = windowStart;
}

void FileInterface::forgetWindow() {
  // The window buffer may hold part of the failed read: no later seek serves it, and the
  // buffer a host may still read after the failure holds zeros, not the last sector.
  invalidateWindow();
  cacheSector.fill(0);
  currentSector = cacheSector.data();
}

void FileInterface::seek(const CDTime& t) {
  position = t;
  if (position.getAbsoluteByte() >= length.getAbsoluteByte()) {
    throwError(site::seekPastEndOfDisc, "Seek past end of disc");
  }
  if (cacheMode == 1) {
    // Once, at the first read in this mode (the tools and the audio player turn it off after
    // opening): later inserts then write memory that is already there.
    cache.prepare(kPreparedCacheSectors);
    if (cache.lookup(position, cacheSector.data())) return;
  }
  if (windowStart.getAbsoluteByte() <= position.getAbsoluteByte() &&
      position.getAbsoluteFrame() + 1 <= windowEnd.getAbsoluteFrame()) {
    currentSector = window + (position.getAbsoluteByte() - windowStart.getAbsoluteByte());
  } else {
    try {
      seekUnbuffered(position);
    } catch (...) {
      forgetWindow();
      throw;
    }
  }
  if (cacheMode == 1) {
    std::memcpy(cacheSector.data(), currentSector, kSectorSize);
    cache.insert(position, cacheSector.data());
  }
}

}  // namespace kestrum
