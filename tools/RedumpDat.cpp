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

struct Score {
  size_t matched = 0;
  size_t sameNames = 0;
  bool complete = false;
};

Score score(const DatGame& game, const std::vector<NamedHashes>& files) {
  Score s;
  std::vector<bool> used(game.roms.size(), false);
  for (const auto& f : files) {
    for (size_t r = 0; r < game.roms.size(); ++r) {
      if (lowered(game.roms[r].name) == lowered(f.name)) ++s.sameNames;
    }
    for (size_t r = 0; r < game.roms.size(); ++r) {
      if (!used[r] && !isSheet(game.roms[r]) && sameFile(game.roms[r], f.hashes)) {
        used[r] = true;
        ++s.matched;
        break;
      }
    }
  }
  size_t trackRoms = 0;
  for (const auto& rom : game.roms) trackRoms += isSheet(rom) ? 0 : 1;
  s.complete = s.matched == files.size() && s.matched == trackRoms;
  return s;
}

// Why the sheets do not match the game's sheets, one line each; empty when they do. A sheet
// matches a sheet of the game with the same hashes, whatever its name; a game that lists no
// sheet leaves the sheets unchecked.
std::vector<std::string> sheetProblems(const DatGame& game, const std::vector<const NamedHashes*>& sheets) {
  std::vector<std::string> problems;
  std::vector<const DatRom*> roms;
  for (const auto& rom : game.roms) {
    if (isSheet(rom)) roms.push_back(&rom);
  }
  for (const NamedHashes* sheet : sheets) {
    if (roms.empty()) break;
    if (std::any_of(roms.begin(), roms.end(), [&](const DatRom* rom) { return sameFile(*rom, sheet->hashes); })) continue;
    const auto named = std::find_if(roms.begin(), roms.end(),
                                    [&](const DatRom* rom) { return lowered(rom->name) == lowered(sheet->name); });
    const DatRom& rom = named != roms.end() ? **named : *roms.front();
    std::string why;
    for (const auto& d : differences(rom, sheet->hashes)) why += (why.empty() ? "" : "; ") + d;
    if (why.empty()) why = "the DAT gives no hash of " + rom.name;
    problems.push_back(sheet->name + ": does not match " + rom.name + " (" + why + ")");
  }
  return problems;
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

DatCheck checkAgainstDat(const std::vector<DatGame>& games, const std::vector<NamedHashes>& allFiles) {
  std::vector<NamedHashes> files;
  std::vector<const NamedHashes*> sheets;
  for (const auto& f : allFiles) {
    if (isSheetName(f.name)) {
      sheets.push_back(&f);
    } else {
      files.push_back(f);
    }
  }
  DatCheck check;
  Score best;
  for (const auto& game : games) {
    const Score s = score(game, files);
    if (s.complete) {
      check.game = &game;
      check.problems = sheetProblems(game, sheets);
      check.matches = check.problems.empty();
      return check;
    }
    if (s.matched > best.matched || (s.matched == best.matched && s.sameNames > best.sameNames)) {
      best = s;
      check.game = &game;
    }
  }
  if (best.matched == 0 && best.sameNames == 0) {
    check.game = nullptr;
    return check;
  }
  const DatGame& game = *check.game;
  std::vector<bool> used(game.roms.size(), false);
  std::vector<const NamedHashes*> unmatched;
  for (const auto& f : files) {
    bool found = false;
    for (size_t r = 0; r < game.roms.size() && !found; ++r) {
      if (!used[r] && !isSheet(game.roms[r]) && sameFile(game.roms[r], f.hashes)) used[r] = found = true;
    }
    if (!found) unmatched.push_back(&f);
  }
  for (const NamedHashes* f : unmatched) {
    const auto rom = std::find_if(game.roms.begin(), game.roms.end(),
                                  [&](const DatRom& r) { return lowered(r.name) == lowered(f->name); });
    if (rom == game.roms.end()) {
      check.problems.push_back(f->name + ": not in the game, under this name or these hashes");
      continue;
    }
    used[static_cast<size_t>(rom - game.roms.begin())] = true;
    std::string why;
    for (const auto& d : differences(*rom, f->hashes)) why += (why.empty() ? "" : "; ") + d;
    check.problems.push_back(f->name + ": does not match (" + why + ")");
  }
  for (size_t r = 0; r < game.roms.size(); ++r) {
    if (!used[r] && !isSheet(game.roms[r])) check.problems.push_back(game.roms[r].name + ": in the game, not on this disc");
  }
  for (auto& problem : sheetProblems(game, sheets)) check.problems.push_back(std::move(problem));
  return check;
}

}  // namespace kestrum::cli
