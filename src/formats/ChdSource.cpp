/*
 * Serves a CHD's tracks as one run of disc sectors. The constructor lays the tracks end to end as
 * extents, which pair a disc position with a CHD position and do not change afterwards; reads look
 * up the extent, then fetch frames from the ChdFile under the lock and convert them to the disc's
 * layout.
 */
#include "formats/ChdSource.h"

#include <algorithm>
#include <cstring>

#include "base/CDTime.h"
#include "base/Exception.h"
#include "codec/Mode1Sector.h"

namespace kestrum {

ChdSource::ChdSource(const std::string& name, const std::vector<std::string>& parentFolders)
    : name_(name), chd_(std::make_unique<ChdFile>(name, parentFolders)) {
  framesPerHunk_ = chd_->framesPerHunk();
  uint32_t sector = 0;
  uint64_t chdFrame = 0;
  for (const auto& track : chd_->tracks()) {
    extents_.push_back(Extent{sector, chdFrame, track.frames, track.storedPregap, track.number,
                              track.type == chd::TrackType::audio, track.type == chd::TrackType::mode1,
                              track.subchannel});
    sector += track.frames;
    // The two positions drift apart by the padding: a track of 301 frames moves sector by 301 but
    // chdFrame by 304.
    chdFrame += chd::storedFrames(track);
  }
  sectors_ = sector;  // ChdFile holds at most kMaxChdFrames
}

// Takes the extent before the first one that starts after sector, so of extents sharing a start
// the last is chosen and an empty track is passed over. The sector must be below sectors_.
const ChdSource::Extent& ChdSource::extentOf(uint32_t sector) const {
  auto it = std::upper_bound(extents_.begin(), extents_.end(), sector,
                             [](uint32_t s, const Extent& e) { return s < e.firstSector; });
  return *(it - 1);
}

void ChdSource::read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control) {
  (void)control;  // a hunk restores in one call of the codec
  if (count == 0) return;
  // Compared by subtraction, since first + count could wrap around 32 bits.
  if (first > sectors_ || count > sectors_ - first) {
    throwError(site::seekPastEndOfDisc, "Seek past end of disc");
  }
  std::lock_guard<FairMutex> lock(mutex_);
  for (uint32_t i = 0; i < count;) {
    const uint32_t sector = first + i;
    const Extent& e = extentOf(sector);
    const uint32_t run = std::min(count - i, e.firstSector + e.frames - sector);
    for (uint32_t k = 0; k < run; ++k, ++i) {
      const uint8_t* frame = chd_->frame(e.chdFrame + (sector - e.firstSector) + k);
      uint8_t* dest = out + size_t{i} * kSectorSize;
      if (e.audio) {
        for (uint32_t b = 0; b < kSectorSize; b += 2) {
          dest[b] = frame[b + 1];
          dest[b + 1] = frame[b];
        }
      } else if (e.mode1Data) {
        // sector stays at the start of the run while i advances, so k alone gives the offset
        // within it.
        buildMode1Sector(kLeadInFrames + sector + k, frame, dest);
      } else {
        std::memcpy(dest, frame, kSectorSize);
      }
    }
  }
}

bool ChdSource::hasSubchannel() const {
  return std::any_of(extents_.begin(), extents_.end(),
                     [](const Extent& e) { return e.subchannel != chd::SubchannelType::none; });
}

void ChdSource::readSubchannel(uint32_t sector, uint8_t* out) {
  // The zeros are the answer where nothing is stored, and the de-interleaving below only sets
  // bits.
  std::memset(out, 0, chd::kSubchannelBytes);
  if (sector >= sectors_) return;
  const Extent& e = extentOf(sector);
  if (e.subchannel == chd::SubchannelType::none) return;
  std::lock_guard<FairMutex> lock(mutex_);
  const uint8_t* sub = chd_->frame(e.chdFrame + (sector - e.firstSector)) + kSectorSize;
  if (e.subchannel == chd::SubchannelType::cooked) {
    std::memcpy(out, sub, chd::kSubchannelBytes);
    return;
  }
  // Interleaved: bit 7 - c of each byte belongs to channel c (P, Q, ... W); 8 bytes give one
  // byte of each channel.
  for (uint32_t i = 0; i < chd::kSubchannelBytes; ++i) {
    for (uint32_t c = 0; c < 8; ++c) {
      // For example, i = 9 and c = 1 test bit 6 of sub[9] and set bit 6 of out[13].
      if (sub[i] & (0x80u >> c)) out[c * 12 + i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    }
  }
}

std::vector<StoredTrack> ChdSource::storedTracks() const {
  std::vector<StoredTrack> tracks;
  for (const Extent& e : extents_) {
    // With a stored pregap of 150, an extent at sector 1000 gives 1000 and 1150.
    tracks.push_back(StoredTrack{e.number, e.firstSector, e.firstSector + e.storedPregap, e.audio});
  }
  return tracks;
}

}  // namespace kestrum
