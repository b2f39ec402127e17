#include "disc/CueSheetOnDisk.h"

#include "base/Exception.h"
#include "disc/SheetFiles.h"
#include "platform/RegularFile.h"

namespace kestrum {

uint32_t CueSheetOnDisk::sectorsOf(size_t index) const {
  const std::string& named = getFileNames()[index];
  std::string path = locateSheetFile(sheetName, named);
  uint64_t size = 0;
  if (index < knownFileBytes.size()) {
    size = knownFileBytes[index];
    if (path.empty()) path = named;
  } else {
    if (path.empty()) reportMissingSheetFile(sheetName, named);
    // A file that cannot be opened counts as empty here; opening the image says why.
    if (RegularFile file; file.open(path)) size = file.size();
  }
  if (size > kMaxImageBytes) {
    throwError(site::sheetFileTooLarge, "Image too large: " + path,
               "it holds " + std::to_string(size) + " bytes; disc times address at most " +
                   std::to_string(kMaxImageBytes) + " bytes (255:59:74)");
  }
  if (size % kSectorSize != 0) {
    throwError(site::cueFileNotWholeSectors, "The file " + path + " is not a whole number of 2352-byte sectors",
               "Named on line " + std::to_string(getFileLines()[index]) + " of the cue sheet " + sheetName);
  }
  return static_cast<uint32_t>(size / kSectorSize);
}

void CueSheetOnDisk::sizeFiles(size_t count) {
  fileStartFrames.assign(1, 0);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t next = fileStartFrames.back() + sectorsOf(i);
    if (uint64_t{next} * kSectorSize > kMaxImageBytes) {
      throwError(site::sheetTooLarge, "Image too large: " + sheetName,
                 "the files it names hold more than " + std::to_string(kMaxImageBytes) +
                     " bytes together; disc times address no more (255:59:74)");
    }
    fileStartFrames.push_back(next);
  }
}

void CueSheetOnDisk::parse() {
  try {
    CueParser::parse();
  } catch (const Exception&) {
    // The files the sheet had gone past before its fault are checked first, so that the
    // error the user sees is the first one in the sheet's order.
    sizeFiles(getFileNames().empty() ? 0 : getFileNames().size() - 1);
    throw;
  }
  const size_t files = getFileNames().size();
  if (files < 2) return;
  sizeFiles(files - 1);
  sectorsOf(files - 1);  // the last file only has to be whole sectors: nothing lies after it
  for (size_t t = 0; t < tracks.size(); ++t) {
    const TrackFiles& in = getTrackFiles()[t];
    tracks[t].start = tracks[t].start + CDTime::fromFrames(fileStartFrames[in.index1]);
    if (tracks[t].index0.isSet()) tracks[t].index0 = tracks[t].index0 + CDTime::fromFrames(fileStartFrames[in.index0]);
  }
}

}  // namespace kestrum
