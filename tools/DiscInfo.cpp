/*
 * Prints what a disc opened through its sheet consists of, and tells beforehand whether a cue
 * sheet names audio files. printDiscInfo walks the disc's sources once, noting each file's format
 * and first sector, and later uses those notes to find the file each track starts in. Errors end
 * in a false answer or an exit status, not in an exception of the project's own type.
 */
#include "DiscInfo.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/Exception.h"
#include "disc/CueParser.h"
#include "drive/Disc.h"
#include "formats/DiscFiles.h"
#include "formats/openAudioFile.h"
#include "platform/ErrorDisplay.h"

namespace kestrum::cli {

namespace {

int failure(const std::string& subject, const std::string& text) {
  std::fprintf(stderr, "kestrum: %s: %s\n", subject.c_str(), text.c_str());
  return 1;
}

}  // namespace

// Of the sheet names only those with 'c' third from the end and 'e' last pass, so ".CUE" does and
// ".ccd" does not. Setting bit 0x20 folds ASCII capitals to small letters, and the size test keeps
// the indexes inside the name.
bool sheetNamesAudioFiles(const std::string& sheetName) {
  if (!discfiles::isSheetName(sheetName) || sheetName.size() < 4 ||
      (sheetName[sheetName.size() - 3] | 0x20) != 'c' || (sheetName[sheetName.size() - 1] | 0x20) != 'e') {
    return false;  // a control file names its .img alone
  }
  try {
    CueParser sheet(discfiles::readRequiredSheet(sheetName), sheetName);
    sheet.parse();
    const std::vector<bool>& audio = sheet.getAudioFiles();
    return std::find(audio.begin(), audio.end(), true) != audio.end();
  } catch (const Exception&) {
    return false;  // the command's own open says what is wrong
  }
}

int printDiscInfo(const std::string& name) {
  try {
    const std::unique_ptr<Disc> disc = Disc::open(name, DriveSettings{});
    // The length is a disc time that counts the lead-in, which holds no sectors of the files.
    const uint32_t sectors = disc->length().getAbsoluteFrame() - kLeadInFrames;
    std::printf("Image: %s\n", name.c_str());
    std::printf("Format: sheet and the data files it names\n");
    std::printf("Length: %s (%u sectors)\n", disc->length().msfText().c_str(), sectors);
    // The files as the disc reads them (in the sheet's order), and where each begins.
    const std::vector<discfiles::DiscFile> named = discfiles::listDiscFiles(name, true);
    const auto& sources = disc->drive().sources();
    std::vector<uint32_t> firstSectors;
    std::vector<std::string> formats;
    uint32_t first = 0;
    std::printf("Files:\n");
    for (size_t f = 0; f < sources.size(); ++f) {
      const std::string format = f < named.size() ? named[f].format : "";
      formats.push_back(format.empty() ? "raw" : format);
      firstSectors.push_back(first);
      std::printf("  %s (%s, %llu bytes restored)\n", sources[f]->fileName().c_str(), formats.back().c_str(),
                  static_cast<unsigned long long>(sources[f]->restoredBytes()));
      // The files are laid end to end: with 1000 sectors in the first, the second begins at 1000.
      first += sources[f]->sectorCount();
    }
    std::printf("Sheet: %s\n", name.c_str());
    const std::vector<Track>& tracks = disc->tracks();
    std::printf("Tracks:\n  %-8s %-5s  %-8s  %-8s  %s\n", "Track", "Type", "Start", "End", "Length");
    // Entry 0 is no track, its start is the lead-out, so the index from 1 serves as the track
    // number.
    for (size_t t = 1; t < tracks.size(); ++t) {
      std::printf("  %-8zu %-5s  %s  %s  %s\n", t, tracks[t].audio ? "audio" : "data", tracks[t].start.msfText().c_str(),
                  tracks[t].end.msfText().c_str(), tracks[t].length.msfText().c_str());
    }
    std::printf("  %-8s %-5s  %s\n", "Lead-out", "", tracks[0].start.msfText().c_str());
    std::printf("Track files:\n  %-8s %s\n", "Track", "File (format)");
    for (size_t t = 1; t < tracks.size(); ++t) {
      const uint32_t start = tracks[t].start.getAbsoluteFrame() - kLeadInFrames;
      // Searches from the last file back, so the first hit is the file the track starts in: with
      // files from 0 and 1000, a start of 1200 finds the second and 500 the first. Testing before
      // the decrement lets the unsigned index stop at 0 without wrapping.
      for (size_t f = sources.size(); f-- > 0;) {
        if (start >= firstSectors[f]) {
          std::printf("  %-8zu %s (%s)\n", t, sources[f]->fileName().c_str(), formats[f].c_str());
          break;
        }
      }
    }
    return 0;
  } catch (const Exception& e) {
    showError(e);
    return failure(name, e.summary());
  }
}

}  // namespace kestrum::cli
