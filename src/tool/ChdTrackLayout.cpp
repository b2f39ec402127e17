#include "tool/ChdTrackLayout.h"

#include <cctype>
#include <optional>
#include <sstream>

#include "base/Exception.h"
#include "base/NameEndsWith.h"
#include "disc/SheetFiles.h"
#include "formats/IsoFileSource.h"

namespace kestrum::chd {

namespace {

struct SheetTrack {
  std::string type;  // empty where the sheet does not say
  uint32_t pregap = 0;
};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

uint32_t msfFrames(const std::string& text) {
  unsigned m = 0, s = 0, f = 0;
  char colon1 = 0, colon2 = 0;
  std::istringstream in(text);
  if (!(in >> m >> colon1 >> s >> colon2 >> f) || colon1 != ':' || colon2 != ':') return 0;
  return (m * 60 + s) * 75 + f;
}

// The track types and PREGAP lengths a cue sheet or control file gives, in track order.
std::vector<SheetTrack> sheetTracks(const std::string& sheetName) {
  std::vector<SheetTrack> tracks;
  if (sheetName.empty()) return tracks;
  const std::optional<std::string> text = readSheetText(sheetName);
  if (!text) return tracks;
  const bool control = nameEndsWith(sheetName, ".ccd");
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first, second, third;
    words >> first >> second >> third;
    first = upper(first);
    if (control) {
      if (first.rfind("[TRACK", 0) == 0) tracks.emplace_back();
      if (first.rfind("MODE=", 0) == 0 && !tracks.empty()) {
        const std::string mode = first.substr(5);
        tracks.back().type = mode == "0" ? "AUDIO" : mode == "1" ? "MODE1_RAW" : "MODE2_RAW";
      }
      continue;
    }
    if (first == "TRACK") {
      third = upper(third);
      tracks.emplace_back();
      tracks.back().type = third == "AUDIO" ? "AUDIO" : third.rfind("MODE1", 0) == 0 ? "MODE1_RAW" : "MODE2_RAW";
    } else if (first == "PREGAP" && !tracks.empty()) {
      tracks.back().pregap = msfFrames(second);
    }
  }
  return tracks;
}

}  // namespace

std::vector<TrackLayout> layoutTracks(Disc& disc, bool subchannel) {
  const std::vector<Track>& tracks = disc.tracks();
  const std::vector<SheetTrack> sheet = sheetTracks(disc.sheetName());
  const bool storesItsTracks = disc.sheetName().empty() && nameEndsWith(disc.fileName(), ".chd");
  const uint32_t discSectors = disc.length().getAbsoluteFrame() - kLeadInFrames;
  const bool iso = disc.drive().sources().size() == 1 &&
                   dynamic_cast<const IsoFileSource*>(disc.drive().sources().front().get()) != nullptr;
  std::vector<TrackLayout> layout;
  for (size_t t = 1; t < tracks.size(); ++t) {
    TrackLayout l;
    // The first track from the disc's first sector on: nothing of the image is left out.
    const uint32_t from = t == 1 ? 0 : tracks[t].pregapStart().getAbsoluteFrame() - kLeadInFrames;
    const uint32_t to = t + 1 < tracks.size() ? tracks[t + 1].pregapStart().getAbsoluteFrame() - kLeadInFrames : discSectors;
    if (to <= from) {
      throwError(site::chdWriteTrackEmpty, "Cannot write a CHD image of " + disc.openedName(),
                 "track " + std::to_string(t) + " holds no sectors");
    }
    l.firstSector = from;
    l.frames = to - from;
    l.storedPregap = tracks[t].start.getAbsoluteFrame() - kLeadInFrames - from;
    l.audio = tracks[t].audio;
    l.subchannel = subchannel;
    if (t - 1 < sheet.size()) l.unstoredPregap = sheet[t - 1].pregap;
    if (l.audio) {
      l.type = "AUDIO";
    } else if (iso) {
      l.type = "MODE1";
    } else if (t - 1 < sheet.size() && !sheet[t - 1].type.empty() && sheet[t - 1].type != "AUDIO") {
      l.type = sheet[t - 1].type;
    } else if (storesItsTracks) {
      uint8_t sector[kSectorSize];
      disc.read(tracks[t].start, sector);
      l.type = sector[15] == 1 ? "MODE1_RAW" : "MODE2_RAW";
    } else {
      l.type = "MODE2_RAW";
    }
    layout.push_back(l);
  }
  return layout;
}

std::string trackMetadataText(int number, const TrackLayout& track) {
  const char* sub = track.subchannel ? "RW" : "NONE";
  const bool stored = track.storedPregap > 0;
  const uint32_t pregap = stored ? track.storedPregap : track.unstoredPregap;
  return "TRACK:" + std::to_string(number) + " TYPE:" + track.type + " SUBTYPE:" + sub +
         " FRAMES:" + std::to_string(track.frames) + " PREGAP:" + std::to_string(pregap) +
         " PGTYPE:" + (stored ? "V" + track.type : std::string("MODE1")) + " PGSUB:" + (stored ? sub : "NONE") +
         " POSTGAP:0";
}

}  // namespace kestrum::chd
