/*
 * Works out the twelve Q bytes for a disc time from the track list alone: positionOf finds the
 * track, index and relative time, writeComputedQ encodes them, and subchannelQCrc covers the first
 * ten.
 */
#include "subchannel/ComputedQ.h"

#include <cstring>

#include "subchannel/SubchannelData.h"

namespace kestrum {

namespace {

struct Position {
  uint8_t control;  // 4: data, 0: audio
  uint8_t track;    // BCD
  uint8_t index;    // BCD
  CDTime relative;
};

Position positionOf(const CDTime& t, const std::vector<Track>& tracks) {
  if (tracks.size() < 2) {
    const CDTime start = leadIn();
    // Counts down to zero: in the last frame before start, start - t is one frame, and taking
    // oneFrame() off leaves 0.
    if (t < start) return {4, 0x01, 0x00, start - t - oneFrame()};
    return {4, 0x01, 0x01, t - start};
  }
  const Track& leadOut = tracks.front();
  // Tested first, or the search below would settle on the last track; control is taken from that
  // track.
  if (t >= leadOut.start) return {tracks.back().audio ? uint8_t{0} : uint8_t{4}, 0xAA, 0x01, t - leadOut.start};
  // The last track whose pregap has begun; track 1's pregap is everything before its INDEX 01.
  size_t n = tracks.size() - 1;
  while (n > 1 && t < tracks[n].pregapStart()) --n;
  const Track& track = tracks[n];
  const auto control = track.audio ? uint8_t{0} : uint8_t{4};
  const auto number = toBCD(static_cast<uint8_t>(n));
  if (t < track.start) return {control, number, 0x00, track.start - t - oneFrame()};
  return {control, number, 0x01, t - track.start};
}

}  // namespace

uint16_t subchannelQCrc(const uint8_t* q, size_t count) {
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc = static_cast<uint16_t>(crc ^ (q[i] << 8));
    for (int bit = 0; bit < 8; ++bit) {
      // The top bit decides whether the shifted value takes the polynomial: 0x8000 becomes 0x1021,
      // while 0x4000 becomes 0x8000.
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return static_cast<uint16_t>(~crc);
}

void writeComputedQ(uint8_t* buffer, const CDTime& t, const std::vector<Track>& tracks) {
  Position at = positionOf(t, tracks);
  CDTime absolute = t;
  uint8_t* q = buffer + kQOffset;
  // Data gives 0x41, audio 0x01.
  q[0] = static_cast<uint8_t>(at.control << 4 | 1);
  q[1] = at.track;
  q[2] = at.index;
  std::memcpy(q + 3, at.relative.getMSFbuf(msfBCD), 3);
  q[6] = 0;
  std::memcpy(q + 7, absolute.getMSFbuf(msfBCD), 3);
  // Must follow the writes above, as it covers all ten bytes from q[0] to q[9].
  const uint16_t crc = subchannelQCrc(q, 10);
  q[10] = static_cast<uint8_t>(crc >> 8);
  q[11] = static_cast<uint8_t>(crc & 0xFF);
}

}  // namespace kestrum
