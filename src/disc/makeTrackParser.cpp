/*
 * Chooses how an image's track list is obtained and returns a parser on which parse has not run
 * yet. The name the image was opened by decides first, then the sheets found beside it. Both
 * routes meet in the two helpers, which read the text and fall back to a bare-image parser when
 * the sheet is absent.
 */
#include "disc/makeTrackParser.h"

#include <optional>
#include <utility>

#include "disc/CCDParser.h"
#include "disc/CueSheetOnDisk.h"
#include "disc/SheetFiles.h"

namespace kestrum {

namespace {

// True when name ends with suffix, ignoring the case of A to Z.
bool endsWithNoCase(const std::string& name, const std::string& suffix) {
  // Without this the index below would wrap for a name shorter than the suffix.
  if (name.size() < suffix.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (lower(name[name.size() - suffix.size() + i]) != lower(suffix[i])) return false;
  }
  return true;
}

std::unique_ptr<TrackParser> controlFileParser(const std::string& sheet, const std::string& imageName) {
  std::optional<std::string> text = readSheetText(sheet);
  if (!text) return std::make_unique<NullParser>(imageName);
  // Given the sheet's name, not the image's: a control file's data file name derives from it.
  return std::make_unique<CCDParser>(*text, sheet);
}

std::unique_ptr<TrackParser> cueSheetParser(const std::string& sheet, const std::string& imageName,
                                            std::vector<uint64_t> fileSizes) {
  std::optional<std::string> text = readSheetText(sheet);
  if (!text) return std::make_unique<NullParser>(imageName);
  // An image of several files was opened from this sheet: its reader knows each file's size,
  // compressed ones included.
  if (fileSizes.size() < 2) fileSizes.clear();
  return std::make_unique<CueSheetOnDisk>(*text, sheet, std::move(fileSizes));
}

}  // namespace

std::unique_ptr<TrackParser> makeTrackParser(const std::string& baseName, const std::string& imageName,
                                             const std::string& openedName, std::vector<uint64_t> fileSizes) {
  if (endsWithNoCase(openedName, ".ccd")) return controlFileParser(openedName, imageName);
  // Tested before any search, so opening "GAME.CUE" uses that sheet even when a control file lies
  // beside it.
  if (endsWithNoCase(openedName, ".cue")) return cueSheetParser(openedName, imageName, std::move(fileSizes));
  if (const std::string ccd = findControlFile(baseName); !ccd.empty()) return controlFileParser(ccd, imageName);
  if (const std::string cue = findCueSheet(baseName); !cue.empty()) return cueSheetParser(cue, imageName, std::move(fileSizes));
  return std::make_unique<NullParser>(imageName);
}

}  // namespace kestrum
