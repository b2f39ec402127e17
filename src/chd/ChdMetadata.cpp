#include "chd/ChdMetadata.h"

#include <cstdlib>

namespace kestrum::chd {

namespace {

// The value after "KEY:" up to the next blank, or empty when the key is missing.
std::string field(const std::string& text, const std::string& key) {
  size_t at = 0;
  while ((at = text.find(key + ":", at)) != std::string::npos) {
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
  if (value.empty() || *end != '\0' || n > 450000) throw FormatError("CHD track metadata has no valid " + key + ": " + text);
  return static_cast<uint32_t>(n);
}

}  // namespace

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
  if (t.frames == 0) throw FormatError("CHD track " + std::to_string(t.number) + " has no frames");
  return t;
}

}  // namespace kestrum::chd
