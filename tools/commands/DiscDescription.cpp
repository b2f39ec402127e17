/*
 * Opens a disc once and flattens what its objects know into one plain DiscDescription. A loop over
 * the drive's sources fills a DescribedFile for each, with block or hunk figures where the
 * source's type has them. The kind and the sheet are then chosen from the gathered files, and the
 * last loop matches each track's first sector against their sector ranges, so both must follow the
 * first loop.
 */
#include "commands/DiscDescription.h"

#include <algorithm>

#include "commands/ChecksumNote.h"
#include "commands/ExitStatus.h"
#include "commands/ImageKindWords.h"
#include "commands/OnePassDisc.h"
#include "drive/Disc.h"
#include "formats/ChdSource.h"
#include "formats/CompressedTrackSource.h"
#include "formats/PbpDiscSource.h"

namespace kestrum::cli {

DiscDescription describeDisc(const std::string& name, std::size_t discIndex) {
  const std::unique_ptr<Disc> disc = openOnePass(name, discIndex);
  const auto& sources = disc->drive().sources();
  DiscDescription d;
  d.image = name;
  d.length = disc->length();
  // Absolute frames count the lead-in. It is taken off here and from each track's start below, so
  // both are on the same scale.
  d.sectors = disc->length().getAbsoluteFrame() - kLeadInFrames;
  for (size_t i = 0; i < sources.size(); ++i) {
    const SectorSource& source = *sources[i];
    DescribedFile file;
    file.name = source.fileName();
    file.format = source.formatName();
    file.restoredBytes = source.restoredBytes();
    file.storedBytes = fileSize(file.name);
    file.checksumNote = noChecksumNote(file.name);
    file.firstSector = disc->drive().firstSectorOf(i);
    file.sectors = source.sectorCount();
    if (auto* compressed = dynamic_cast<const CompressedTrackSource*>(&source)) {
      file.index = compressed->indexFileName();
      file.blocks = compressed->blockCount();
      file.blockSectors = compressed->runLength();
    }
    if (auto* pbpDisc = dynamic_cast<const PbpDiscSource*>(&source)) {
      file.blocks = static_cast<uint32_t>(pbpDisc->layout().blocks.size());
      file.blockSectors = pbpDisc->runLength();
    }
    if (auto* chd = dynamic_cast<const ChdSource*>(&source)) {
      const auto& header = chd->chdFile().header();
      d.chd = DescribedChd{header.hunkCount, header.hunkBytes, chd->chdFile().framesPerHunk(),
                           chd->chdFile().codecNames()};
    }
    d.files.push_back(std::move(file));
  }
  // A sheet merely found for an image does not count: the name opened must be the sheet itself.
  const bool openedBySheet = !disc->sheetName().empty() && disc->sheetName() == disc->openedName();
  d.sheetOfDataFiles = openedBySheet && std::any_of(d.files.begin(), d.files.end(), [](const DescribedFile& f) {
                         return f.format != "raw";
                       });
  d.kind = d.sheetOfDataFiles ? kSheetOfDataFiles : imageKindWords(d.files.front().format);
  // Replaces the kind chosen above. The first disc of two with the id X reads "PBP, disc 1 of 2,
  // X"; an empty id adds no comma.
  if (auto* pbpDisc = dynamic_cast<const PbpDiscSource*>(sources.front().get())) {
    const std::string id = pbpDisc->layout().id.empty() ? "" : ", " + pbpDisc->layout().id;
    d.kind = "PBP, disc " + std::to_string(pbpDisc->disc() + 1) + " of " + std::to_string(pbpDisc->discCount()) + id;
  }
  if (!disc->sheetName().empty() && disc->sheetName() != d.files.front().name) d.sheet = disc->sheetName();
  d.tracks = disc->tracks();
  for (const Track& track : d.tracks) {
    const uint32_t sector = track.start.getAbsoluteFrame() - kLeadInFrames;
    std::ptrdiff_t holder = -1;
    for (size_t i = 0; i < d.files.size(); ++i) {
      // The first test keeps the unsigned subtraction from wrapping. With firstSector 1000 and
      // sectors 500, sector 1499 is inside and 1500 is not; a track inside no file keeps -1.
      if (sector >= d.files[i].firstSector && sector - d.files[i].firstSector < d.files[i].sectors) {
        holder = static_cast<std::ptrdiff_t>(i);
      }
    }
    d.trackFile.push_back(holder);
  }
  return d;
}

}  // namespace kestrum::cli
