#pragma once
// The CD track list of a CHD: one metadata entry per track, 'CHT2' (chdman today) or
// 'CHTR' (older, without pregap fields), text such as
//   TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:30 PREGAP:10 PGTYPE:VAUDIO PGSUB:NONE POSTGAP:0
// FRAMES counts the frames stored for the track; a pregap whose type starts with V is among
// them (it was in the image), any other pregap is not stored. Each track is stored padded
// to a multiple of 4 frames. The chain is read and written here, and so is the part of the
// overall SHA-1 that the metadata gives.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chd/ChdHeader.h"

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

// The frames a track takes in the CHD: its frames padded to a multiple of 4, as chdman stores it.
constexpr uint64_t storedFrames(const ChdTrack& track) { return (uint64_t{track.frames} + 3) / 4 * 4; }

constexpr uint32_t kMetaTagCht2 = 0x43485432;  // 'CHT2'
constexpr uint32_t kMetaTagChtr = 0x43485452;  // 'CHTR'

// The 16 bytes ahead of each entry's data: tag, flags, the data's length (24 bits) and the
// offset of the next entry (0 for the last).
constexpr size_t kMetaEntryHeaderSize = 16;
constexpr uint8_t kMetaFlagChecksum = 0x01;  // the entry is covered by the overall SHA-1
struct MetadataEntry {
  uint32_t tag = 0;
  uint8_t flags = 0;
  uint32_t length = 0;
  uint64_t next = 0;
};
MetadataEntry parseMetadataEntry(const uint8_t* bytes);
void writeMetadataEntry(const MetadataEntry& entry, uint8_t* out);
// A chain of more entries than this is a loop in a damaged file.
constexpr unsigned kMaxMetadataEntries = 4096;

// Calls visit(entry, dataOffset) for each entry of the chain from offset on; FormatError when
// an entry or its data lies past the end of the file or the chain does not end.
template <typename ReadAt, typename Visit>
void walkMetadata(uint64_t offset, uint64_t fileSize, ReadAt read, Visit visit);

// Parses the text of one track entry; FormatError naming what is wrong or unsupported.
ChdTrack parseTrackText(const std::string& text, bool withPregap);

// The text of a CHT2 entry, as chdman createcd writes it:
// "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:353 PREGAP:150 PGTYPE:VAUDIO PGSUB:NONE POSTGAP:0"
// (PGTYPE V... for a stored pregap; MODE1 when none is stored).
std::string trackText(const ChdTrack& track);

// The chain of the tracks' CHT2 entries, laid out from file offset `at` on, each text with its
// NUL as chdman stores it and flagged for the overall SHA-1.
std::vector<uint8_t> trackMetadata(const std::vector<ChdTrack>& tracks, uint64_t at);

// The overall SHA-1 is that of the raw SHA-1 followed by, for each entry flagged
// kMetaFlagChecksum, its tag and the SHA-1 of its data, those 24 bytes sorted.
using MetadataHash = std::array<uint8_t, 24>;
MetadataHash metadataHash(uint32_t tag, const Sha1& dataSha1);
std::vector<uint8_t> overallSha1Input(const Sha1& rawSha1, std::vector<MetadataHash> hashes);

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

template <typename ReadAt, typename Visit>
void walkMetadata(uint64_t offset, uint64_t fileSize, ReadAt read, Visit visit) {
  for (unsigned count = 0; offset != 0; ++count) {
    if (count > kMaxMetadataEntries) throw FormatError("CHD metadata is damaged (endless chain)");
    uint8_t bytes[kMetaEntryHeaderSize];
    if (offset > fileSize || fileSize - offset < kMetaEntryHeaderSize || !read(offset, bytes, kMetaEntryHeaderSize)) {
      throw FormatError("CHD metadata runs past the end of the file");
    }
    const MetadataEntry entry = parseMetadataEntry(bytes);
    if (fileSize - offset - kMetaEntryHeaderSize < entry.length) throw FormatError("CHD metadata runs past the end of the file");
    visit(entry, offset + kMetaEntryHeaderSize);
    offset = entry.next;
  }
}

template <typename ReadAt>
std::vector<ChdTrack> readTracks(uint64_t offset, uint64_t fileSize, ReadAt read) {
  std::vector<ChdTrack> tracks;
  walkMetadata(offset, fileSize, read, [&](const MetadataEntry& entry, uint64_t data) {
    const uint32_t tag = entry.tag;
    if (tag == kMetaTagCht2 || tag == kMetaTagChtr) {
      if (entry.length > 1024) throw FormatError("CHD track metadata is damaged");
      std::string text(entry.length, '\0');
      if (!read(data, reinterpret_cast<uint8_t*>(&text[0]), entry.length)) {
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
  });
  if (tracks.empty()) throw FormatError("CHD holds no CD track list (not a CD image made by chdman createcd?)");
  return tracks;
}

}  // namespace kestrum::chd
