/*
 * Converts a CHD's metadata between bytes and structures and gathers the input for its overall
 * SHA-1. When writing, trackMetadata turns each track into text with trackText and chains the
 * entries by file offset; when reading, parseTrackText takes such text apart by field name. What
 * trackText writes has to stay readable there, above all the V before a pregap type. Track text
 * without valid numbers or a known type ends in a FormatError.
 */
#include "chd/ChdMetadata.h"

#include <algorithm>
#include <cstdlib>

namespace kestrum::chd {

namespace {

// The value after "KEY:" up to the next blank, or empty when the key is missing.
std::string field(const std::string& text, const std::string& key) {
  size_t at = 0;
  while ((at = text.find(key + ":", at)) != std::string::npos) {
    // A key counts only at the start or after a blank, since TYPE is also the tail of SUBTYPE and
    // PGTYPE: in "SUBTYPE:RW TYPE:AUDIO" the hit at 3 is passed over and the one at 11 taken.
    if (at == 0 || text[at - 1] == ' ') break;
    at += key.size();
  }
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 1;
  const size_t end = text.find(' ', from);
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

uint32_t number(const std::string& text, const std::string& key) {
  const std::string value = field(text, key);
  char* end = nullptr;
  const unsigned long n = std::strtoul(value.c_str(), &end, 10);
  // strtoul gives its largest value on overflow and wraps -5 to a huge one, so the limit refuses
  // both. An empty value needs its own test, because end then already points at the terminator.
  if (value.empty() || *end != '\0' || n > 450000) throw FormatError("CHD track metadata has no valid " + key + ": " + text);
  return static_cast<uint32_t>(n);
}

const char* typeText(TrackType type) {
  switch (type) {
    case TrackType::mode1Raw: return "MODE1_RAW";
    case TrackType::mode2Raw: return "MODE2_RAW";
    case TrackType::audio: return "AUDIO";
    default: return "MODE1";
  }
}

const char* subchannelText(SubchannelType type) {
  switch (type) {
    case SubchannelType::cooked: return "RW";
    case SubchannelType::raw: return "RW_RAW";
    default: return "NONE";
  }
}

}  // namespace

MetadataEntry parseMetadataEntry(const uint8_t* bytes) {
  MetadataEntry e;
  e.tag = be32(bytes);
  e.flags = bytes[4];
  e.length = be24(bytes + 5);
  e.next = be64(bytes + 8);
  return e;
}

void writeMetadataEntry(const MetadataEntry& e, uint8_t* out) {
  putBe32(out, e.tag);
  out[4] = e.flags;
  putBe24(out + 5, e.length);
  putBe64(out + 8, e.next);
}

// The V says that the pregap's frames are stored and counted in FRAMES, as in "PREGAP:150
// PGTYPE:VAUDIO"; without it the pregap is only a length.
std::string trackText(const ChdTrack& t) {
  const std::string type = typeText(t.type), sub = subchannelText(t.subchannel);
  const bool stored = t.storedPregap > 0;
  return "TRACK:" + std::to_string(t.number) + " TYPE:" + type + " SUBTYPE:" + sub + " FRAMES:" + std::to_string(t.frames) +
         " PREGAP:" + std::to_string(t.pregap) + " PGTYPE:" + (stored ? "V" + type : std::string("MODE1")) +
         " PGSUB:" + (stored ? sub : "NONE") + " POSTGAP:0";
}

std::vector<uint8_t> trackMetadata(const std::vector<ChdTrack>& tracks, uint64_t at) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const std::string text = trackText(tracks[i]);
    MetadataEntry entry;
    entry.tag = kMetaTagCht2;
    entry.flags = kMetaFlagChecksum;
    // The length includes the terminating zero, which c_str() supplies for the copy below.
    entry.length = static_cast<uint32_t>(text.size() + 1);
    // bytes still ends just before this entry, so at + bytes.size() is the entry's own offset;
    // after the inserts below the sum would come out too large. The last entry's 0 ends the chain.
    entry.next = i + 1 < tracks.size() ? at + bytes.size() + kMetaEntryHeaderSize + entry.length : 0;
    uint8_t header[kMetaEntryHeaderSize];
    writeMetadataEntry(entry, header);
    bytes.insert(bytes.end(), header, header + kMetaEntryHeaderSize);
    bytes.insert(bytes.end(), text.c_str(), text.c_str() + entry.length);
  }
  return bytes;
}

MetadataHash metadataHash(uint32_t tag, const Sha1& dataSha1) {
  MetadataHash hash{};
  putBe32(hash.data(), tag);
  std::copy(dataSha1.begin(), dataSha1.end(), hash.begin() + 4);
  return hash;
}

std::vector<uint8_t> overallSha1Input(const Sha1& rawSha1, std::vector<MetadataHash> hashes) {
  // Sorting makes the result independent of the order in which the hashes were collected; the tag
  // leads each hash, so it decides first.
  std::sort(hashes.begin(), hashes.end());
  std::vector<uint8_t> input(rawSha1.begin(), rawSha1.end());
  for (const MetadataHash& h : hashes) input.insert(input.end(), h.begin(), h.end());
  return input;
}

// Null for a tag not listed here, which the caller must expect.
const char* otherImageKind(uint32_t tag) {
  switch (tag) {
    case 0x44564420: return "a DVD image (chdman createdvd)";                 // 'DVD '
    case 0x47444444: return "a hard disk image (chdman createhd)";            // 'GDDD'
    case 0x41564156: return "a LaserDisc or A/V image (chdman createld)";     // 'AVAV'
    case 0x41564C44: return "a LaserDisc image (chdman createld)";            // 'AVLD'
    default: return nullptr;
  }
}

ChdTrack parseTrackText(const std::string& text, bool withPregap) {
  ChdTrack t;
  // Read first because errors below name the track.
  t.number = static_cast<int>(number(text, "TRACK"));
  const std::string type = field(text, "TYPE");
  if (type == "MODE1_RAW") {
    t.type = TrackType::mode1Raw;
  } else if (type == "MODE2_RAW") {
    t.type = TrackType::mode2Raw;
  } else if (type == "AUDIO") {
    t.type = TrackType::audio;
  } else if (type == "MODE1") {
    t.type = TrackType::mode1;
  } else {
    throw FormatError("CHD track " + std::to_string(t.number) + " is of type " + type +
                      ": only MODE1_RAW, MODE2_RAW and AUDIO tracks (2352-byte sectors) and MODE1 tracks (2048 bytes of data) "
                      "can be served");
  }
  const std::string sub = field(text, "SUBTYPE");
  if (sub == "RW") {
    t.subchannel = SubchannelType::cooked;
  } else if (sub == "RW_RAW") {
    t.subchannel = SubchannelType::raw;
  } else {
    // Unlike TYPE, a missing or unknown SUBTYPE is accepted and taken as no subchannel.
    t.subchannel = SubchannelType::none;
  }
  t.frames = number(text, "FRAMES");
  if (withPregap) {
    const uint32_t pregap = number(text, "PREGAP");
    const std::string pregapType = field(text, "PGTYPE");
    t.pregap = pregap;
    if (!pregapType.empty() && pregapType[0] == 'V') t.storedPregap = pregap;
    if (t.storedPregap > t.frames) throw FormatError("CHD track metadata is damaged (pregap longer than the track): " + text);
  }
  // number accepts 0, so an empty track has to be refused here.
  if (t.frames == 0) throw FormatError("CHD track " + std::to_string(t.number) + " has no frames");
  return t;
}

}  // namespace kestrum::chd
