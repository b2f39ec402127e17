#pragma once
// The discs of a PBP as `kestrum decompress` writes them and `kestrum hash` hashes them, named
// as Redump names a disc's files: disc 1 of Game.pbp is "Game.cue" with "Game (Track 1).bin" ...
// ("Game.bin" for a disc of one track, two-digit numbers on a disc of ten tracks or more),
// disc 2 "Game (Disc 2).cue" with "Game (Disc 2) (Track 1).bin" ... Each track file holds the
// track's sectors from its pregap (the 2 seconds the reader gives a track after the first,
// formats/PbpLayout.h) to the next track's pregap; the sheet is written as Redump writes it,
// with CR LF line ends.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/PbpDiscSource.h"

namespace kestrum::cli {

struct PbpTrackFile {
  int32_t number = 0;
  std::string fileName;      // without folder
  uint32_t firstSector = 0;  // of its pregap, from 00:02:00
  uint32_t sectors = 0;
  uint32_t pregap = 0;       // sectors before its INDEX 01
  const char* mode = "";     // "MODE2/2352", "MODE1/2352", "AUDIO"
};

struct PbpDiscFiles {
  std::string base;  // "Game" or "Game (Disc 2)", without folder: the sheet is base + ".cue"
  std::vector<PbpTrackFile> tracks;
  std::string sheet;
};

// The name a PBP's disc (from 0) takes less its extension: "Game", "Game (Disc 2)", without folder.
std::string pbpDiscBase(const std::string& pbpName, std::size_t disc);

// The files of the disc the source holds. Reads the first sector of each data track (its mode).
PbpDiscFiles pbpDiscFiles(PbpDiscSource& source);

// Hands each sector of the track (2352 bytes) to take, in order; false as soon as take is.
bool readPbpTrack(SectorSource& source, const PbpTrackFile& file, const std::function<bool(const uint8_t*)>& take);

}  // namespace kestrum::cli
