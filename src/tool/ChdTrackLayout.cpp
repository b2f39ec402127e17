/*
 * Works out, for an opened disc, which sectors go to each CHD track and what its metadata says.
 * Positions and the audio flag come from the disc itself; the sheet's text is parsed here only for
 * the data mode and the PREGAP length. layoutTracks walks the tracks in order and ends each where
 * the next one's pregap begins, so the extents join without a gap from sector 0 to the end of the
 * disc. Track numbers start at 1, so track t pairs with sheet entry t - 1.
 */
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
  std::optional<TrackType> type;  // none where the sheet does not say
  // In frames; stays 0 for a control file, where only the mode is read.
  uint32_t pregap = 0;
};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Minutes, seconds and frames to a frame count, at 75 frames a second: "00:02:00" gives (0 * 60 +
// 2) * 75 + 0 = 150. Text of another form counts as no pregap.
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
      // The words are split at spaces, so "[TRACK 1]" arrives as "[TRACK"; a MODE= before the
      // first such section is ignored.
      if (first.rfind("[TRACK", 0) == 0) tracks.emplace_back();
      if (first.rfind("MODE=", 0) == 0 && !tracks.empty()) {
        const std::string mode = first.substr(5);
        tracks.back().type = mode == "0" ? TrackType::audio : mode == "1" ? TrackType::mode1Raw : TrackType::mode2Raw;
      }
      continue;
    }
    // "TRACK 01 MODE1/2352" leaves the type in the third word. Whatever is neither AUDIO nor MODE1
    // counts as Mode 2.
    if (first == "TRACK") {
      third = upper(third);
      tracks.emplace_back();
      tracks.back().type = third == "AUDIO"                ? TrackType::audio
                           : third.rfind("MODE1", 0) == 0 ? TrackType::mode1Raw
                                                          : TrackType::mode2Raw;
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
    ChdTrack& c = l.track;
    // The first track from the disc's first sector on: nothing of the image is left out.
    const uint32_t from = t == 1 ? 0 : tracks[t].pregapStart().getAbsoluteFrame() - kLeadInFrames;
    const uint32_t to = t + 1 < tracks.size() ? tracks[t + 1].pregapStart().getAbsoluteFrame() - kLeadInFrames : discSectors;
    if (to <= from) {
      throwError(site::chdWriteTrackEmpty, "Cannot write a CHD image of " + disc.openedName(),
                 "track " + std::to_string(t) + " holds no sectors");
    }
    l.firstSector = from;
    c.number = static_cast<int>(t);
    c.frames = to - from;
    // With a pregap starting at disc sector 10000 and INDEX 01 at 10150, 150 of the track's frames
    // are stored pregap.
    c.storedPregap = tracks[t].start.getAbsoluteFrame() - kLeadInFrames - from;
    // A stored pregap wins over the sheet's, which describes frames the image lacks.
    c.pregap = c.storedPregap > 0 ? c.storedPregap : t - 1 < sheet.size() ? sheet[t - 1].pregap : 0;
    c.subchannel = subchannel ? SubchannelType::cooked : SubchannelType::none;
    // The order matters: the disc's audio flag decides first, so a sheet's AUDIO on a data track
    // is passed over and a later case types it.
    if (tracks[t].audio) {
      c.type = TrackType::audio;
    } else if (iso) {
      c.type = TrackType::mode1;
    } else if (t - 1 < sheet.size() && sheet[t - 1].type && *sheet[t - 1].type != TrackType::audio) {
      c.type = *sheet[t - 1].type;
    } else if (storesItsTracks) {
      uint8_t sector[kSectorSize];
      disc.read(tracks[t].start, sector);
      // Byte 15 is the mode byte, after 12 bytes of sync and 3 of address.
      c.type = sector[15] == 1 ? TrackType::mode1Raw : TrackType::mode2Raw;
    } else {
      c.type = TrackType::mode2Raw;
    }
    layout.push_back(l);
  }
  return layout;
}

}  // namespace kestrum::chd
