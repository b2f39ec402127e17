#pragma once
// The reader of raw 2352-byte sectors of one image by disc time. It keeps a window of
// consecutive sectors in memory and, in cache mode 1, a least-recently-used sector cache.
// An image file holds the disc from 00:02:00 on.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/CDTime.h"
#include "disc/Track.h"
#include "image/ImageFile.h"
#include "image/LruCache.h"

namespace kestrum {

class FileInterface {
 public:
  explicit FileInterface(uint32_t bufferFrames);
  virtual ~FileInterface();
  FileInterface(const FileInterface&) = delete;
  FileInterface& operator=(const FileInterface&) = delete;

  virtual void openFile(const std::string& name);

  // Makes the sector of disc time t current; "Seek past end of disc" at or after length.
  void seek(const CDTime& t);
  // The current 2352-byte sector; valid until the next seek.
  uint8_t* getBuffer() { return cacheMode == 1 ? cacheSector.data() : const_cast<uint8_t*>(currentSector); }
  std::string getFileName() const { return fileName; }
  // The files behind the image, in order (one for a plain image).
  virtual const std::vector<ImageFile::Part>& files() const { return file.parts(); }
  // The sizes of those files in bytes, as this reader serves them (for makeTrackParser).
  std::vector<uint64_t> fileSizes() const {
    std::vector<uint64_t> sizes;
    for (const auto& part : files()) sizes.push_back(part.size);
    return sizes;
  }

  // A track list stored in the image itself (number and INDEX 01 start of each track, as a
  // sheet parser gives them), or none: then the sheet beside the image describes it.
  virtual std::vector<Track> imageTracks() const { return {}; }
  // Subchannel data stored in the image itself: 96 bytes, channels P to W of 12 bytes each.
  virtual bool hasSubchannel() const { return false; }
  virtual void readSubchannel(const CDTime& t, uint8_t* out) { (void)t, (void)out; }

  // Another file of the disc is being read now: what this reader keeps for reading on (a
  // decode-ahead worker, its thread and its blocks) can go; the next seek takes it again.
  virtual void rest() {}

  SectorCache& sectorCache() { return cache; }
  uint64_t fileReads() const { return file.readCount(); }
  const CDTime& getWindowStart() const { return windowStart; }
  const CDTime& getWindowEnd() const { return windowEnd; }

  CDTime length;    // first disc time after the image
  CDTime position;  // disc time of the current sector (the last one asked for)
  int32_t cacheMode = 0;  // 0: window only ("old"), 1: window plus sector cache ("new")

 protected:
  // Loads the window that holds t and makes t's sector current.
  virtual void seekUnbuffered(const CDTime& t) = 0;
  // Opens the files as one image and sets length from their total size.
  void openParts(const std::vector<std::string>& names);
  // Forgets the window so that the next seek reads again.
  void invalidateWindow();
  // After a failed window load: forgets the window and makes the current sector zeros.
  void forgetWindow();

  ImageFile file;
  uint32_t bufferFrames;
  std::vector<uint8_t> windowBuffer;
  // The sectors of the window: windowBuffer, or a block that a decode-ahead worker holds.
  const uint8_t* window = nullptr;
  const uint8_t* currentSector = nullptr;
  CDTime windowStart;
  CDTime windowEnd;
  std::string fileName;
  SectorCache cache;
  std::array<uint8_t, kSectorSize> cacheSector{};
};

// Reads the settings value as a decimal integer the way the readers do: leading white
// space, optional sign, digits; no digits gives 0.
long settingAsInteger(const std::string& text);

}  // namespace kestrum
