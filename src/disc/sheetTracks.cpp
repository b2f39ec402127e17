/*
 * Turns what an image was opened with into a finished track list. One parser is chosen by what is
 * at hand, reads the raw tracks and then completes them against the disc's length. The parser
 * lives only for the call; the caller gets a copy of its list.
 */
#include "disc/sheetTracks.h"

#include <memory>

#include "base/NameEndsWith.h"
#include "disc/CCDParser.h"
#include "disc/CueSheetOnDisk.h"
#include "disc/TrackParser.h"

namespace kestrum {

namespace {

std::unique_ptr<TrackParser> parserFor(const SheetOfDisc& sheet, const std::string& imageName,
                                       const std::vector<uint64_t>& fileBytes, const std::vector<Track>& stored) {
  // Stored tracks win even when a sheet is named too.
  if (!stored.empty()) return std::make_unique<StoredTrackParser>(imageName, stored);
  if (sheet.name.empty()) return std::make_unique<NullParser>(imageName);
  if (nameEndsWith(sheet.name, ".ccd")) return std::make_unique<CCDParser>(sheet.text, sheet.name);
  // The files of a disc opened from this sheet are sized by their sources, compressed ones
  // as restored.
  return std::make_unique<CueSheetOnDisk>(sheet.text, sheet.name,
                                          fileBytes.size() < 2 ? std::vector<uint64_t>{} : fileBytes);
}

}  // namespace

std::vector<Track> sheetTracks(const SheetOfDisc& sheet, const std::string& imageName,
                               const std::vector<uint64_t>& fileBytes, const std::vector<Track>& stored,
                               const CDTime& discLength) {
  std::unique_ptr<TrackParser> parser = parserFor(sheet, imageName, fileBytes, stored);
  parser->parse();
  // Must follow parse: the lengths and ends are worked out from the raw starts it leaves.
  parser->finalize(discLength);
  return parser->getTracks();
}

}  // namespace kestrum
