/*
 * Maps disc times onto frames of a CHD and serves them through the window of the base class.
 * openFile builds one extent per track, in track order, and the later calls find their frame
 * through that table, so it has to run first. seekUnbuffered copies sector bytes into
 * windowBuffer, which therefore stays intact when readSubchannel makes ChdFile load another hunk.
 */
#include "image/ChdFileInterface.h"

#include <algorithm>
#include <cstring>

namespace kestrum {

void ChdFileInterface::openFile(const std::string& name) {
  chd_ = std::make_unique<ChdFile>(name);
  bufferFrames = chd_->framesPerHunk();
  windowBuffer.assign(size_t{bufferFrames} * kSectorSize, 0);
  window = windowBuffer.data();
  currentSector = windowBuffer.data();
  fileName = name;
  uint32_t discFrame = 0;
  uint64_t chdFrame = 0;
  for (const auto& track : chd_->tracks()) {
    extents_.push_back(Extent{discFrame, chdFrame, track.frames, track.type == chd::TrackType::audio, track.subchannel});
    // The two counters drift apart by the padding: after a first track of 1001 frames the next one
    // starts at disc frame 1001 but CHD frame 1004.
    discFrame += track.frames;
    chdFrame += (uint64_t{track.frames} + 3) / 4 * 4;  // chdman pads each track to 4 frames
  }
  length = CDTime::fromFrames(discFrame + kLeadInFrames);
  invalidateWindow();
}

std::vector<Track> ChdFileInterface::imageTracks() const {
  std::vector<Track> tracks;
  for (size_t i = 0; i < extents_.size(); ++i) {
    Track t;
    t.number = chd_->tracks()[i].number;
    t.start = CDTime::fromFrames(kLeadInFrames + extents_[i].discFrame + chd_->tracks()[i].storedPregap);
    tracks.push_back(t);
  }
  return tracks;
}

const ChdFileInterface::Extent& ChdFileInterface::extentOf(uint32_t f) const {
  auto it = std::upper_bound(extents_.begin(), extents_.end(), f,
                             [](uint32_t frame, const Extent& e) { return frame < e.discFrame; });
  // upper_bound gives the first extent that starts after f, so the one before it holds f. The
  // first extent starts at 0, which keeps it - 1 in range as long as there is a track.
  return *(it - 1);
}

void ChdFileInterface::seekUnbuffered(const CDTime& t) {
  currentSector = windowBuffer.data();
  windowStart = t;
  if (t.getAbsoluteFrame() < kLeadInFrames) {
    // Before 00:02:00 nothing is stored: one sector of zeros.
    std::memset(windowBuffer.data(), 0, kSectorSize);
    windowEnd = t + oneFrame();
    return;
  }
  const uint32_t f = t.getAbsoluteFrame() - kLeadInFrames;
  const Extent& e = extentOf(f);
  const uint64_t first = e.chdFrame + (f - e.discFrame);
  const uint32_t perHunk = chd_->framesPerHunk();
  // Stops at the end of the hunk or of the track, whichever is nearer: with 8 frames per hunk and
  // first = 1004, at most 4 frames. They lie in one hunk, so the loop restores it at most once.
  const uint32_t count = static_cast<uint32_t>(
      std::min<uint64_t>(perHunk - first % perHunk, e.discFrame + e.frames - f));
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* frame = chd_->frame(first + i);
    uint8_t* sector = windowBuffer.data() + size_t{i} * kSectorSize;
    if (e.audio) {
      for (uint32_t b = 0; b < kSectorSize; b += 2) {
        sector[b] = frame[b + 1];
        sector[b + 1] = frame[b];
      }
    } else {
      std::memcpy(sector, frame, kSectorSize);
    }
  }
  windowEnd = t + CDTime::fromFrames(count);
}

bool ChdFileInterface::hasSubchannel() const {
  return std::any_of(extents_.begin(), extents_.end(),
                     [](const Extent& e) { return e.subchannel != chd::SubchannelType::none; });
}

void ChdFileInterface::readSubchannel(const CDTime& t, uint8_t* out) {
  // Cleared first, so the early returns yield zeros and the loop below only has to set bits.
  std::memset(out, 0, chd::kSubchannelBytes);
  if (t.getAbsoluteFrame() < kLeadInFrames || t >= length) return;
  const uint32_t f = t.getAbsoluteFrame() - kLeadInFrames;
  const Extent& e = extentOf(f);
  if (e.subchannel == chd::SubchannelType::none) return;
  const uint8_t* sub = chd_->frame(e.chdFrame + (f - e.discFrame)) + kSectorSize;
  if (e.subchannel == chd::SubchannelType::cooked) {
    std::memcpy(out, sub, chd::kSubchannelBytes);
    return;
  }
  // Interleaved: bit 7 - c of each byte belongs to channel c (P, Q, ... W); 8 bytes give one
  // byte of each channel.
  for (uint32_t i = 0; i < chd::kSubchannelBytes; ++i) {
    // For example, bit 0x40 (c = 1) of sub[10] lands in out[13] as bit 0x20.
    for (uint32_t c = 0; c < 8; ++c) {
      if (sub[i] & (0x80u >> c)) out[c * 12 + i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    }
  }
}

}  // namespace kestrum
