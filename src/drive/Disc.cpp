/*
 * Opens an image and maps disc times onto its sectors. Opening measures the sources, builds the
 * track list from them and only then hands them to the drive. A read turns its disc time into a
 * frame and subtracts the lead-in, for which the image holds no sectors: those times are answered
 * with zeros here, and the rest go to the drive.
 */
#include "drive/Disc.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "base/Exception.h"
#include "disc/sheetTracks.h"
#include "drive/RunMap.h"
#include "formats/openImage.h"

namespace kestrum {

namespace {

// The tracks a CHD stores, laid out on the disc from its source's first sector.
std::vector<Track> storedTracksOf(const std::vector<std::unique_ptr<SectorSource>>& sources) {
  std::vector<Track> tracks;
  uint32_t first = 0;
  for (const auto& source : sources) {
    for (const StoredTrack& stored : source->storedTracks()) {
      Track t;
      t.number = stored.number;
      t.start = CDTime::fromFrames(kLeadInFrames + first + stored.index1);
      // A pregap stored before INDEX 01 is the track's INDEX 00, as the sheet it came from said.
      if (stored.firstSector < stored.index1) t.index0 = CDTime::fromFrames(kLeadInFrames + first + stored.firstSector);
      t.audio = stored.audio;
      tracks.push_back(t);
    }
    // Advances for sources without stored tracks too, so that a later source's tracks land after
    // all the sectors before them.
    first += source->sectorCount();
  }
  return tracks;
}

}  // namespace

Disc::~Disc() = default;

std::unique_ptr<Disc> Disc::open(const std::string& name, const DriveSettings& settings,
                                 const ImageSettings& imageSettings) {
  OpenedImage image = openImage(name, imageSettings);
  std::unique_ptr<Disc> disc(new Disc());
  disc->openedName_ = name;
  disc->baseName_ = image.baseName;
  disc->sheetName_ = image.sheetName;
  disc->playlistDiscs_ = image.playlistDiscs;
  disc->playlistDisc_ = image.playlistDisc;

  std::vector<uint64_t> fileBytes;
  uint64_t sectors = 0;
  for (const auto& source : image.sources) {
    fileBytes.push_back(source->restoredBytes());
    sectors += source->sectorCount();
  }
  // Checked on the 64-bit sum, before the cast to 32 bits below could cut it short.
  if (sectors * kSectorSize > kMaxImageBytes) {
    throwError(site::discTooLarge, "Image too large: " + name,
               "its " + std::to_string(image.sources.size()) + " files hold more than " +
                   std::to_string(kMaxImageBytes) + " bytes together; disc times address at most " +
                   std::to_string(kMaxImageBytes) + " bytes (255:59:74)");
  }
  // The lead-in counts towards the length: 1000 sectors after the 150 lead-in frames end at frame
  // 1150, which is 00:15:25.
  disc->length_ = CDTime::fromFrames(static_cast<uint32_t>(sectors) + kLeadInFrames);
  const std::string& firstFile = image.sources.front()->fileName();
  disc->tracks_ = sheetTracks(SheetOfDisc{image.sheetName, image.sheetText}, firstFile, fileBytes,
                              storedTracksOf(image.sources), disc->length_);
  // Moves the sources away, so it comes after everything that reads image.sources.
  disc->drive_ = std::make_unique<Drive>(std::move(image.sources), settings);
  return disc;
}

const std::string& Disc::fileName() const { return drive_->sources().front()->fileName(); }

void Disc::read(const CDTime& t, uint8_t* out, Drive::Reader reader) {
  if (t >= length_) throwError(site::seekPastEndOfDisc, "Seek past end of disc");
  const uint32_t frame = t.getAbsoluteFrame();
  if (frame < kLeadInFrames) {
    std::memset(out, 0, kSectorSize);
    return;
  }
  // The lead-in test above keeps this unsigned subtraction from wrapping.
  drive_->read(frame - kLeadInFrames, out, reader);
}

uint32_t Disc::blockOf(const CDTime& t) const {
  const uint32_t frame = t.getAbsoluteFrame();
  if (frame < kLeadInFrames || t >= length_) return RunMap::kNoRun;  // read as zeros, or no sector
  return drive_->runOf(frame - kLeadInFrames);
}

Exception Disc::placedError(const Exception& e, const CDTime& t) const {
  // The last track that starts at or before t; entry 0 is the lead-out.
  size_t track = 1;
  // No early exit: the starts rise, so the last match is the track. With starts at 00:02:00 and
  // 03:00:00, a time of 02:59:74 gives track 1, as does any time before the first start.
  for (size_t n = 1; n < tracks_.size(); ++n)
    if (tracks_[n].start <= t) track = n;
  // The place goes into a copy, so the caller's error keeps its own messages.
  Exception placed(e);
  placed.messages.insert(placed.messages.begin(),
                         "Cannot read the disc at " + t.msfText() + " (track " + std::to_string(track) + ")");
  return placed;
}

bool Disc::tryRead(const CDTime& t, uint8_t* out, Drive::Reader reader) {
  if (t >= length_) throwError(site::seekPastEndOfDisc, "Seek past end of disc");
  const uint32_t frame = t.getAbsoluteFrame();
  if (frame < kLeadInFrames) {
    std::memset(out, 0, kSectorSize);
    return true;
  }
  return drive_->tryRead(frame - kLeadInFrames, out, reader);
}

void Disc::readSubchannel(const CDTime& t, uint8_t* out) {
  const uint32_t frame = t.getAbsoluteFrame();
  // Unlike read, a time past the end is not an error here: it gives 96 zero bytes.
  if (frame < kLeadInFrames || t >= length_) {
    std::memset(out, 0, 96);
    return;
  }
  drive_->readSubchannel(frame - kLeadInFrames, out);
}

}  // namespace kestrum
