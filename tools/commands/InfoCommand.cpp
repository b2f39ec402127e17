#include "commands/Commands.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DiscInfo.h"
#include "base/Exception.h"
#include "codec/CompressedFormats.h"
#include "commands/ExitStatus.h"
#include "commands/OnePassDisc.h"
#include "drive/Disc.h"
#include "formats/ChdSource.h"
#include "formats/CompressedTrackSource.h"
#include "formats/DiscFiles.h"
#include "formats/ImageName.h"
#include "formats/RawFileSource.h"
#include "platform/ErrorDisplay.h"

namespace kestrum::cli {
namespace {

using discfiles::DiscFile;
using discfiles::isSheetName;
using discfiles::kAudioFileFormat;

// The format of a data file as the user knows it: ".ez", ... or "raw".
std::string formatOf(const std::string& name) {
  const std::string extension = compressedExtensionOf(name);
  return extension.empty() ? "raw" : extension;
}

// True when a sheet names a file that is not a raw file (compressed, or shrunk whole by ECM).
bool namesEncodedFiles(Disc& disc) {
  if (disc.sheetName().empty() || disc.sheetName() != disc.openedName()) return false;
  for (const auto& source : disc.drive().sources()) {
    if (!dynamic_cast<const RawFileSource*>(source.get())) return true;
  }
  return false;
}

// What kind of image a person has in front of them, in their words.
std::string imageKind(Disc& disc, const std::string& name) {
  if (namesEncodedFiles(disc)) return "sheet and the data files it names";
  if (nameEndsWith(name, ".chd")) return "CHD image";
  if (nameEndsWith(name, ".ecm")) return "ECM image (whole file)";
  if (const CompressedFormat* format = compressedFormatOf(name)) {
    return std::string(format->extension()) + " compressed track";
  }
  return "raw image (2352-byte sectors)";
}

int info(const std::string& name) {
  if (isSheetName(name) && cli::sheetNamesAudioFiles(name)) return cli::printDiscInfo(name);
  try {
    std::unique_ptr<Disc> disc = openOnePass(name);
    const auto& sources = disc->drive().sources();
    const SectorSource& first = *sources.front();

    std::printf("Image: %s\n", name.c_str());
    std::printf("Format: %s\n", imageKind(*disc, name).c_str());
    std::printf("Length: %s (%u sectors)\n", disc->length().msfText().c_str(),
                disc->length().getAbsoluteFrame() - kLeadInFrames);
    const bool sheetOfEncodedFiles = namesEncodedFiles(*disc);
    if (auto* chd = dynamic_cast<const ChdSource*>(&first)) {
      const auto& header = chd->chdFile().header();
      std::printf("Hunks: %u of %u bytes (%u frames), codecs: %s\n", header.hunkCount, header.hunkBytes,
                  chd->chdFile().framesPerHunk(), chd->chdFile().codecNames().c_str());
      std::printf("Files:\n  %s (%llu bytes)\n", first.fileName().c_str(),
                  static_cast<unsigned long long>(fileSize(first.fileName())));
    } else if (auto* compressed = dynamic_cast<const CompressedTrackSource*>(&first);
               compressed && !sheetOfEncodedFiles) {
      std::printf("Blocks: %u of %u sectors\n", compressed->blockCount(), compressed->runLength());
      std::printf("Files:\n  %s (data, %llu bytes)\n  %s (index)\n", first.fileName().c_str(),
                  static_cast<unsigned long long>(fileSize(first.fileName())), compressed->indexFileName().c_str());
    } else {
      std::printf("Files:\n");
      for (const auto& part : sources) {
        if (sheetOfEncodedFiles) {
          std::printf("  %s (%s, %llu bytes restored)\n", part->fileName().c_str(), formatOf(part->fileName()).c_str(),
                      static_cast<unsigned long long>(part->restoredBytes()));
        } else {
          std::printf("  %s (%llu bytes)\n", part->fileName().c_str(),
                      static_cast<unsigned long long>(part->restoredBytes()));
        }
      }
    }
    if (!disc->sheetName().empty() && disc->sheetName() != first.fileName()) {
      std::printf("Sheet: %s\n", disc->sheetName().c_str());
    }
    // Entry 0 of the list is the lead-out, entry n track n.
    const std::vector<Track>& tracks = disc->tracks();
    std::printf("Tracks:\n  %-8s %-5s  %-8s  %-8s  %s\n", "Track", "Type", "Start", "End", "Length");
    for (size_t t = 1; t < tracks.size(); ++t) {
      std::printf("  %-8zu %-5s  %s  %s  %s\n", t, tracks[t].audio ? "audio" : "data",
                  tracks[t].start.msfText().c_str(), tracks[t].end.msfText().c_str(),
                  tracks[t].length.msfText().c_str());
    }
    if (!tracks.empty()) std::printf("  %-8s %-5s  %s\n", "Lead-out", "", tracks[0].start.msfText().c_str());
    if (sources.size() > 1 || sheetOfEncodedFiles) {
      // Which file holds each track's first sector, and its format.
      std::printf("Track files:\n  %-8s %s\n", "Track", "File (format)");
      for (size_t t = 1; t < tracks.size(); ++t) {
        const uint32_t sector = tracks[t].start.getAbsoluteFrame() - kLeadInFrames;
        for (size_t i = 0; i < sources.size(); ++i) {
          const uint32_t from = disc->drive().firstSectorOf(i);
          if (sector >= from && sector < from + sources[i]->sectorCount()) {
            std::printf("  %-8zu %s (%s)\n", t, sources[i]->fileName().c_str(),
                        formatOf(sources[i]->fileName()).c_str());
          }
        }
      }
    }
    return 0;
  } catch (const Exception& e) {
    showError(e);
    return failure(name, e.summary());
  } catch (const std::exception& e) {
    return failure(name, e.what());
  }
}
}  // namespace

int infoCommand(const std::string& name) { return info(name); }

}  // namespace kestrum::cli
