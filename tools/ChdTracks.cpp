/*
 * Turns the track table of an opened CHD into a list of files, each with its name and its place on
 * the disc. chdTrackFiles builds that list, and the sheet text, the ISO test and the sector
 * reading all work from it, so it comes first. No file is written here: sectors go one by one to
 * the caller's function.
 */
#include "ChdTracks.h"

#include <cstdio>

namespace kestrum::cli {

std::vector<ChdTrackFile> chdTrackFiles(const ChdSource& image, const std::string& chdName) {
  // The name must end in a four-character extension, which the - 4 drops: "out/game.chd" has 12
  // characters and first is 4, which leaves 4, "game".
  const size_t slash = chdName.find_last_of("/\\");
  const size_t first = slash == std::string::npos ? 0 : slash + 1;
  const std::string base = chdName.substr(first, chdName.size() - 4 - first);
  const auto& tracks = image.chdFile().tracks();
  std::vector<ChdTrackFile> files;
  uint32_t frame = kLeadInFrames;
  for (const auto& track : tracks) {
    char number[16];
    std::snprintf(number, sizeof(number), tracks.size() >= 10 ? "%02d" : "%d", track.number);
    const bool iso = tracks.size() == 1 && track.type == chd::TrackType::mode1;
    const std::string name = iso ? base + ".iso" : tracks.size() == 1 ? base + ".bin" : base + " (Track " + number + ").bin";
    files.push_back(ChdTrackFile{track, name, frame});
    // Tracks lie end to end: after a first track of 1000 frames the next begins at kLeadInFrames +
    // 1000.
    frame += track.frames;
  }
  return files;
}

bool isIsoImage(const std::vector<ChdTrackFile>& files) {
  return files.size() == 1 && files.front().track.type == chd::TrackType::mode1;
}

std::string chdSheetText(const std::vector<ChdTrackFile>& files) {
  const auto msf = [](uint32_t frames) { return CDTime::fromFrames(frames).msfText(); };
  std::string sheet;
  for (const auto& file : files) {
    const chd::ChdTrack& track = file.track;
    char number[16];
    std::snprintf(number, sizeof(number), "%02d", track.number);
    const char* mode = track.type == chd::TrackType::audio      ? "AUDIO"
                       : track.type == chd::TrackType::mode1Raw ? "MODE1/2352"
                                                                : "MODE2/2352";
    sheet += "FILE \"" + file.fileName + "\" BINARY\r\n  TRACK " + number + " " + mode + "\r\n";
    // The pregap the CHD stores is inside the track's file (INDEX 00); one it does not store
    // is a PREGAP line.
    if (track.storedPregap > 0) sheet += "    INDEX 00 00:00:00\r\n";
    // At 75 frames a second, a pregap of 150 with none stored gives PREGAP 00:02:00 and INDEX 01
    // 00:00:00.
    if (track.pregap > track.storedPregap) sheet += "    PREGAP " + msf(track.pregap - track.storedPregap) + "\r\n";
    sheet += "    INDEX 01 " + msf(track.storedPregap) + "\r\n";
  }
  return sheet;
}

bool readChdTrack(SectorSource& image, const ChdTrackFile& file, const std::function<bool(const uint8_t*)>& take) {
  uint8_t sector[kSectorSize];
  for (uint32_t i = 0; i < file.track.frames; ++i) {
    // firstFrame is disc time but sources count sectors from 0, so the lead-in comes off.
    image.read(file.firstFrame - kLeadInFrames + i, 1, sector);
    if (!take(sector)) return false;
  }
  return true;
}

}  // namespace kestrum::cli
