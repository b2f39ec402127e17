#pragma once
// The CD track list of a CHD: one metadata entry per track, 'CHT2' (chdman today) or
// 'CHTR' (older, without pregap fields), text such as
//   TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:30 PREGAP:10 PGTYPE:VAUDIO PGSUB:NONE POSTGAP:0
// FRAMES counts the frames stored for the track; a pregap whose type starts with V is among
// them (it was in the image), any other pregap is not stored. Each track is stored padded
// to a multiple of 4 frames.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrum::chd {

// mode1: 2048 bytes of Mode 1 user data a frame (chdman createcd of an ISO image), the rest zeros.
enum class TrackType { mode1Raw, mode2Raw, audio, mode1 };
enum class SubchannelType { none, cooked, raw };  // RW: 12 bytes per channel P..W; RW_RAW: interleaved

struct ChdTrack {
  int number = 0;
  TrackType type = TrackType::mode1Raw;
  SubchannelType subchannel = SubchannelType::none;
  uint32_t frames = 0;         // frames stored
  uint32_t storedPregap = 0;   // of them, frames before INDEX 01
  uint32_t pregap = 0;         // frames before INDEX 01, stored or not
};

constexpr uint32_t kMetaTagCht2 = 0x43485432;  // 'CHT2'
constexpr uint32_t kMetaTagChtr = 0x43485452;  // 'CHTR'

// Parses the text of one track entry; FormatError naming what is wrong or unsupported.
ChdTrack parseTrackText(const std::string& text, bool withPregap);

// What a CHD whose metadata holds an entry of this tag is, when it is not a CD ("a DVD
// image (chdman createdvd)"), or null.
const char* otherImageKind(uint32_t tag);

// Reads the metadata chain from offset and returns the tracks in order; FormatError when
// there are none, when they are not numbered 1, 2, ... or a CD entry cannot be read, and when
// the file is a DVD, hard disk or LaserDisc image (saying which).
template <typename ReadAt>
std::vector<ChdTrack> readTracks(uint64_t offset, uint64_t fileSize, ReadAt read);

}  // namespace kestrum::chd

#include "base/ByteOrder.h"
#include "chd/ChdFormatError.h"

namespace kestrum::chd {

template <typename ReadAt>
std::vector<ChdTrack> readTracks(uint64_t offset, uint64_t fileSize, ReadAt read) {
  std::vector<ChdTrack> tracks;
  // A chain of more entries than this is a loop in a damaged file.
  for (unsigned count = 0; offset != 0; ++count) {
    if (count > 4096) throw FormatError("CHD metadata is damaged (endless chain)");
    uint8_t entry[16];
    if (offset > fileSize || fileSize - offset < 16 || !read(offset, entry, 16)) {
      throw FormatError("CHD metadata runs past the end of the file");
    }
    const uint32_t tag = be32(entry);
    const uint32_t length = be24(entry + 5);
    const uint64_t next = be64(entry + 8);
    if (tag == kMetaTagCht2 || tag == kMetaTagChtr) {
      if (length > 1024 || fileSize - offset - 16 < length) throw FormatError("CHD track metadata is damaged");
      std::string text(length, '\0');
      if (!read(offset + 16, reinterpret_cast<uint8_t*>(&text[0]), length)) {
        throw FormatError("CHD metadata runs past the end of the file");
      }
      tracks.push_back(parseTrackText(text.c_str(), tag == kMetaTagCht2));
      if (tracks.back().number != static_cast<int>(tracks.size())) {
        throw FormatError("CHD track metadata is damaged (track " + std::to_string(tracks.back().number) +
                          " where track " + std::to_string(tracks.size()) + " was expected)");
      }
    } else if (tag == 0x43484344 /* 'CHCD' */ || tag == 0x43484744 /* 'CHGD' */ || tag == 0x43484754 /* 'CHGT' */) {
      throw FormatError("CHD holds a track list of the old or GD-ROM kind, which is not supported");
    } else if (const char* kind = otherImageKind(tag)) {
      throw FormatError(std::string("it is ") + kind + ", not a CD");
    }
    offset = next;
  }
  if (tracks.empty()) throw FormatError("CHD holds no CD track list (not a CD image made by chdman createcd?)");
  return tracks;
}

}  // namespace kestrum::chd
