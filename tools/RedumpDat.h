#pragma once
// Disc databases in the XML form Redump publishes: a <datafile> of <game name="..."> elements,
// each with one <rom name size crc md5 sha1/> per file of the disc (track files and the sheet).
#include <string>
#include <unordered_map>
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

// One file of a disc as a database lists it.
struct DiscFileHashes {
  enum class Role {
    track,      // a data or audio file of the disc
    sheet,      // its cue sheet or control file
    companion,  // a file beside it that a database may list too (a CloneCD .sub): judged only
                // when the game lists a file of that name
    madeSheet,  // a sheet the tool writes for the disc (a CHD's): a note when it differs
  };
  std::string name;  // the file's own name, without folder
  TrackHashes hashes;
  Role role = Role::track;
};

struct DiscVerdict {
  enum class Kind { matches, differs, notInDat };
  Kind kind = Kind::notInDat;
  const DatGame* game = nullptr;       // the game the disc is, or the closest one
  std::vector<std::string> problems;   // why it differs, one each: "Game (Track 2).bin (crc ..., the DAT has ...)"
  std::vector<std::string> missing;    // the game's files that are not on the disc
  std::vector<std::string> notes;      // what matches all the same: a file under another name, ...
};

// The games of a database by the hashes and names of their files, made once for every disc
// judged (a whole database holds tens of thousands of games).
class DatIndex {
 public:
  explicit DatIndex(const std::vector<DatGame>& games);
  // The games, in the database's order, that list a file of one of these hashes or names.
  std::vector<const DatGame*> candidates(const std::vector<DiscFileHashes>& files,
                                         const std::vector<std::string>& names) const;

 private:
  const std::vector<DatGame>& games_;
  std::unordered_map<std::string, std::vector<size_t>> gamesByKey_;
};

// Judges one disc on its own: the game of the database whose files these are. missingNames:
// files the disc's sheet names that are not there.
DiscVerdict judgeDisc(const DatIndex& index, const std::vector<DiscFileHashes>& files,
                      const std::vector<std::string>& missingNames);

}  // namespace kestrum::cli
