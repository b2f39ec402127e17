/*
 * Groups files into games by their names alone; no file is opened. Each image name is cut to its
 * stem, split into game and disc number, and filed in a map of maps, where one preferred file per
 * disc is kept. The maps order the result, games by name and discs by number. Missing numbers are
 * not filled in, so the caller has to judge from them whether a set is complete.
 */
#include "commands/RedumpDiscSets.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "base/NameEndsWith.h"
#include "codec/CompressedFormats.h"
#include "formats/ImageName.h"
#include "platform/TemporaryFiles.h"

namespace kestrum::cli {
namespace {

// Lower is preferred when one disc has several files.
int rankOf(const std::string& name) {
  if (nameEndsWith(name, ".cue") || nameEndsWith(name, ".ccd")) return 0;
  if (nameEndsWith(name, ".chd")) return 1;
  return 2;
}

bool isDiscImageName(const std::string& name) {
  if (compressedFormatOf(name) || nameEndsWith(name, ".ecm")) return true;
  for (const char* extension : {".cue", ".ccd", ".chd", ".bin", ".img", ".iso", ".bwi"}) {
    if (nameEndsWith(name, extension)) return true;
  }
  return false;
}

// The name less its image extensions: "x (Disc 1).bin.elzma" gives "x (Disc 1)".
std::string stemOf(std::string name) {
  if (const CompressedFormat* format = compressedFormatOf(name)) {
    name = withoutFormatExtension(name, format->extension());
    return name;
  }
  if (nameEndsWith(name, ".ecm")) return withoutFormatExtension(name, ".ecm");
  return withoutLastExtension(name);
}

// "Game (USA) (Disc 2)" gives "Game (USA)" and 2; false for any other stem.
bool splitDisc(const std::string& stem, std::string& game, unsigned& number) {
  if (stem.empty() || stem.back() != ')') return false;
  const size_t open = stem.rfind(" (Disc ");
  if (open == std::string::npos || open == 0) return false;
  // The digits must fill everything up to the closing bracket: "x (Disc 1) (Track 2)" leaves "1)
  // (Track 2", which is refused.
  const std::string digits = stem.substr(open + 7, stem.size() - 1 - (open + 7));
  // Three digits at most keep stoul within range. "1" and "01" both give disc 1, and 0 is refused
  // below.
  if (digits.empty() || digits.size() > 3 ||
      !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return false;
  }
  number = static_cast<unsigned>(std::stoul(digits));
  game = stem.substr(0, open);
  return number > 0;
}

}  // namespace

std::vector<DiscSet> redumpDiscSets(const std::vector<std::string>& fileNames) {
  std::vector<std::string> names = fileNames;
  std::sort(names.begin(), names.end());
  std::map<std::string, std::map<unsigned, std::string>> games;
  for (const std::string& name : names) {
    if (isTemporaryName(name) || !isDiscImageName(name)) continue;
    std::string game;
    unsigned number = 0;
    if (!splitDisc(stemOf(name), game, number)) continue;
    std::string& chosen = games[game][number];
    // An empty entry was just created by the lookup. Names arrive sorted, and the strict
    // comparison keeps the earlier of two equal ranks: x.bin gives way to x.cue, but x.ccd does
    // not.
    if (chosen.empty() || rankOf(name) < rankOf(chosen)) chosen = name;
  }
  std::vector<DiscSet> sets;
  for (const auto& [game, discs] : games) {
    DiscSet set{game, {}, {}};
    for (const auto& [number, name] : discs) {
      set.numbers.push_back(number);
      set.discs.push_back(name);
    }
    sets.push_back(std::move(set));
  }
  return sets;
}

}  // namespace kestrum::cli
