#pragma once
// Disc databases in the XML form Redump publishes: a <datafile> of <game name="..."> elements,
// each with one <rom name size crc md5 sha1/> per file of the disc (track files and the sheet).
#include <string>
#include <vector>

#include "TrackHashes.h"

namespace kestrum::cli {

struct DatRom {
  std::string name, size, crc, md5, sha1;  // as written; any may be empty
};

struct DatGame {
  std::string name;
  std::vector<DatRom> roms;
};

// The games of a DAT file; raises Exception when the file cannot be read or is not such XML.
std::vector<DatGame> readDat(const std::string& fileName);

struct NamedHashes {
  std::string name;  // the file's own name, without folder
  TrackHashes hashes;
};

struct DatCheck {
  const DatGame* game = nullptr;      // the matching game, else the closest one (may be none)
  bool matches = false;               // every track file is a rom of game, every track rom is here,
                                      // and every sheet given equals one of the game's sheets
  std::vector<std::string> problems;  // one line per track or sheet that does not match, and why
};

// Finds the game whose track roms are exactly these files. The sheets (.cue, .ccd) among the
// files are checked against the game's sheets as well: the game matches only when they are
// equal too. A game that lists no sheet, or files given without their sheet, are matched on
// the tracks alone.
DatCheck checkAgainstDat(const std::vector<DatGame>& games, const std::vector<NamedHashes>& files);

}  // namespace kestrum::cli
