#include "RedumpDat.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>

#include "base/Exception.h"
#include "platform/RegularFile.h"

namespace kestrum::cli {

namespace {

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool isSheetName(const std::string& fileName) {
  const std::string name = lowered(fileName);
  return name.size() > 4 && (name.compare(name.size() - 4, 4, ".cue") == 0 || name.compare(name.size() - 4, 4, ".ccd") == 0);
}

bool isSheet(const DatRom& rom) { return isSheetName(rom.name); }

// The fields in which a file differs from a rom ("crc 0123abcd, the DAT has 89abcdef"); empty
// when every field the DAT gives is equal.
std::vector<std::string> differences(const DatRom& rom, const TrackHashes& h) {
  std::vector<std::string> out;
  const auto check = [&](const char* field, const std::string& dat, const std::string& ours) {
    if (!dat.empty() && lowered(dat) != ours) out.push_back(std::string(field) + " " + ours + ", the DAT has " + dat);
  };
  check("size", rom.size, std::to_string(h.size));
  check("crc", rom.crc, h.crc32);
  check("md5", rom.md5, h.md5);
  check("sha1", rom.sha1, h.sha1);
  return out;
}

bool sameFile(const DatRom& rom, const TrackHashes& h) {
  const bool anyHash = !rom.crc.empty() || !rom.md5.empty() || !rom.sha1.empty();
  return anyHash && differences(rom, h).empty();
}

}  // namespace

// Far beyond any disc database (the whole PlayStation one is a few MB); the parsed document
// takes a few times the file's size, so this bounds the memory a damaged or hostile file costs.
constexpr uint64_t kMaxDatBytes = uint64_t{16} << 20;

constexpr size_t kMaxDatElements = size_t{1} << 17;
constexpr size_t kMaxDatAttributes = size_t{1} << 19;

std::vector<DatGame> readDat(const std::string& fileName) {
  // Read through RegularFile: a FIFO or a folder given as the database is refused at once.
  std::vector<uint8_t> bytes;
  std::string error;
  if (!readRegularFile(fileName, kMaxDatBytes, bytes, error)) {
    throwError(site::datCannotOpen, "Cannot open file: " + fileName, error);
  }
  // The document takes memory per element and attribute, whatever their size: a file of
  // nothing but "<a/>" would cost 16 times its size. Far more than any disc database holds.
  const size_t elements = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '<'));
  const size_t attributes = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '='));
  if (elements > kMaxDatElements || attributes > kMaxDatAttributes) {
    throwError(site::datNotXml, "Not a disc database: " + fileName,
               "it holds " + std::to_string(elements) + " elements and " + std::to_string(attributes) +
                   " attributes; a disc database holds at most " + std::to_string(kMaxDatElements) + " and " +
                   std::to_string(kMaxDatAttributes));
  }
  pugi::xml_document doc;
  // Parsed in place: the document's texts stay in bytes rather than in a copy of it.
  const pugi::xml_parse_result parsed = doc.load_buffer_inplace(bytes.data(), bytes.size());
  if (!parsed) {
    throwError(site::datNotXml, "Not an XML disc database: " + fileName,
               std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset));
  }
  const pugi::xml_node root = doc.child("datafile");
  if (!root) throwError(site::datNotXml, "Not an XML disc database: " + fileName, "it has no <datafile> element");
  std::vector<DatGame> games;
  for (const pugi::xml_node node : root.children()) {
    if (std::string(node.name()) != "game" && std::string(node.name()) != "machine") continue;
    DatGame game{node.attribute("name").value(), {}};
    for (const pugi::xml_node rom : node.children("rom")) {
      game.roms.push_back(DatRom{rom.attribute("name").value(), rom.attribute("size").value(),
                                 rom.attribute("crc").value(), rom.attribute("md5").value(),
                                 rom.attribute("sha1").value()});
    }
    games.push_back(std::move(game));
  }
  return games;
}

namespace {

using Role = DiscFileHashes::Role;

bool sameName(const std::string& a, const std::string& b) { return lowered(a) == lowered(b); }

// The fields of differences as one text: "crc 0123abcd, the DAT has 89abcdef; ...".
std::string differenceText(const DatRom& rom, const TrackHashes& h) {
  std::string why;
  for (const auto& d : differences(rom, h)) why += (why.empty() ? "" : "; ") + d;
  return why.empty() ? "the DAT gives no hash of it" : why;
}

struct Candidate {
  size_t matched = 0;    // track files found among the game's roms by their hashes
  size_t sameNames = 0;  // files (there or missing) the game lists under the same name
};

Candidate rate(const DatGame& game, const std::vector<DiscFileHashes>& files, const std::vector<std::string>& missing) {
  Candidate c;
  std::vector<bool> used(game.roms.size(), false);
  for (const auto& f : files) {
    for (const auto& rom : game.roms) c.sameNames += sameName(rom.name, f.name) ? 1 : 0;
    if (f.role != Role::track && f.role != Role::companion) continue;
    for (size_t r = 0; r < game.roms.size(); ++r) {
      if (!used[r] && !isSheet(game.roms[r]) && sameFile(game.roms[r], f.hashes)) {
        used[r] = true;
        ++c.matched;
        break;
      }
    }
  }
  for (const auto& name : missing) {
    for (const auto& rom : game.roms) c.sameNames += sameName(rom.name, name) ? 1 : 0;
  }
  return c;
}

// The unused rom of the game that file is: by its hashes (one of the same name first), else
// by name alone (differing = true); -1 when none.
long findRom(const DatGame& game, const DiscFileHashes& file, const std::vector<bool>& used, bool& differing) {
  differing = false;
  const bool sheetFile = file.role == Role::sheet || file.role == Role::madeSheet;
  long byHash = -1;
  for (size_t r = 0; r < game.roms.size(); ++r) {
    if (used[r] || isSheet(game.roms[r]) != sheetFile || !sameFile(game.roms[r], file.hashes)) continue;
    if (sameName(game.roms[r].name, file.name)) return static_cast<long>(r);
    if (byHash < 0) byHash = static_cast<long>(r);
  }
  if (byHash >= 0) return byHash;
  for (size_t r = 0; r < game.roms.size(); ++r) {
    if (!used[r] && sameName(game.roms[r].name, file.name)) {
      differing = true;
      return static_cast<long>(r);
    }
  }
  return -1;
}

}  // namespace

DatIndex::DatIndex(const std::vector<DatGame>& games) : games_(games) {
  for (size_t g = 0; g < games.size(); ++g) {
    for (const auto& rom : games[g].roms) {
      for (const std::string& key : {"name " + lowered(rom.name), "crc " + lowered(rom.crc), "md5 " + lowered(rom.md5),
                                     "sha1 " + lowered(rom.sha1)}) {
        if (key.back() == ' ') continue;  // not given
        std::vector<size_t>& list = gamesByKey_[key];
        if (list.empty() || list.back() != g) list.push_back(g);
      }
    }
  }
}

std::vector<const DatGame*> DatIndex::candidates(const std::vector<DiscFileHashes>& files,
                                                 const std::vector<std::string>& names) const {
  std::vector<size_t> found;
  const auto add = [&](const std::string& key) {
    const auto it = gamesByKey_.find(key);
    if (it != gamesByKey_.end()) found.insert(found.end(), it->second.begin(), it->second.end());
  };
  for (const auto& f : files) {
    add("name " + lowered(f.name));
    add("crc " + f.hashes.crc32);
    add("md5 " + f.hashes.md5);
    add("sha1 " + f.hashes.sha1);
  }
  for (const auto& name : names) add("name " + lowered(name));
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<const DatGame*> games;
  for (size_t g : found) games.push_back(&games_[g]);
  return games;
}

DiscVerdict judgeDisc(const DatIndex& index, const std::vector<DiscFileHashes>& files,
                      const std::vector<std::string>& missingNames) {
  DiscVerdict verdict;
  Candidate best;
  for (const DatGame* candidate : index.candidates(files, missingNames)) {
    const DatGame& game = *candidate;
    const Candidate c = rate(game, files, missingNames);
    if (c.matched > best.matched || (c.matched == best.matched && c.sameNames > best.sameNames)) {
      best = c;
      verdict.game = &game;
    }
  }
  if (best.matched == 0 && best.sameNames == 0) {
    verdict.game = nullptr;
    return verdict;
  }
  const DatGame& game = *verdict.game;
  std::vector<bool> used(game.roms.size(), false);
  // Tracks first, so that a sheet or a companion cannot take a track's rom by its name.
  for (const Role pass : {Role::track, Role::companion, Role::sheet, Role::madeSheet}) {
    for (const auto& file : files) {
      if (file.role != pass) continue;
      bool differing = false;
      long r = findRom(game, file, used, differing);
      if (r < 0 && (file.role == Role::sheet || file.role == Role::madeSheet)) {
        // Neither its hashes nor its name: it is compared with the game's sheet all the same.
        for (size_t k = 0; k < game.roms.size() && r < 0; ++k) {
          if (!used[k] && isSheet(game.roms[k])) r = static_cast<long>(k);
        }
        differing = r >= 0;
      }
      if (r < 0) {
        if (file.role == Role::track) verdict.problems.push_back(file.name + " (not in the DAT's " + game.name + ")");
        continue;  // a companion or a sheet the game does not list is no fault of the disc
      }
      const DatRom& rom = game.roms[static_cast<size_t>(r)];
      used[static_cast<size_t>(r)] = true;
      if (differing) {
        const std::string why = differenceText(rom, file.hashes);
        if (file.role == Role::madeSheet) {
          verdict.notes.push_back("the sheet the CHD gives, " + file.name + ", is not the DAT's " + rom.name + " (" + why +
                                  "); the CHD stores no sheet");
        } else if (!sameName(rom.name, file.name)) {
          verdict.problems.push_back(file.name + " (not the DAT's " + rom.name + ": " + why + ")");
        } else {
          verdict.problems.push_back(file.name + " (" + why + ")");
        }
      } else if (!sameName(rom.name, file.name)) {
        verdict.notes.push_back(file.name + " matches " + rom.name + " of the DAT under another name");
      }
    }
  }
  for (size_t r = 0; r < game.roms.size(); ++r) {
    if (used[r]) continue;
    // A sheet the game lists but the disc has none of (a bare image, a single track) is not missing data.
    const bool sheetGiven = std::any_of(files.begin(), files.end(), [](const DiscFileHashes& f) {
      return f.role == Role::sheet;
    });
    if (isSheet(game.roms[r]) && !sheetGiven) continue;
    verdict.missing.push_back(game.roms[r].name);
  }
  for (const auto& name : missingNames) {
    if (std::none_of(verdict.missing.begin(), verdict.missing.end(), [&](const std::string& m) { return sameName(m, name); })) {
      verdict.missing.push_back(name);
    }
  }
  verdict.kind = verdict.problems.empty() && verdict.missing.empty() ? DiscVerdict::Kind::matches
                                                                      : DiscVerdict::Kind::differs;
  return verdict;
}

}  // namespace kestrum::cli
