#include "commands/Commands.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DiscInfo.h"
#include "JsonWriter.h"
#include "TerminalDialogs.h"
#include "base/NameEndsWith.h"
#include "commands/ChecksumNote.h"
#include "commands/DiscsToInspect.h"
#include "commands/PlaylistCommands.h"
#include "formats/Playlist.h"
#include "base/Exception.h"
#include "codec/CompressedFormats.h"
#include "commands/ExitStatus.h"
#include "commands/OnePassDisc.h"
#include "drive/Disc.h"
#include "formats/ChdSource.h"
#include "formats/CompressedTrackSource.h"
#include "formats/DiscFiles.h"
#include "formats/PbpDiscSource.h"
#include "formats/RawFileSource.h"
#include "platform/ErrorDisplay.h"
#include "platform/PathFacts.h"

namespace kestrum::cli {
namespace {

using discfiles::DiscFile;
using discfiles::isSheetName;
using discfiles::kAudioFileFormat;

// The format of a data file as the user knows it: ".ez", ... or "raw".
std::string formatOf(const std::string& name) {
  if (pbp::isPbpName(name)) return "pbp";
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
  if (auto* pbpDisc = dynamic_cast<const PbpDiscSource*>(disc.drive().sources().front().get())) {
    const std::string id = pbpDisc->layout().id.empty() ? "" : ", " + pbpDisc->layout().id;
    return "PBP, disc " + std::to_string(pbpDisc->disc() + 1) + " of " + std::to_string(pbpDisc->discCount()) + id;
  }
  if (nameEndsWith(name, ".ecm")) return "ECM image (whole file)";
  if (const CompressedFormat* format = compressedFormatOf(name)) {
    return std::string(format->extension()) + " compressed track";
  }
  return "raw image (2352-byte sectors)";
}

int info(const std::string& name, std::size_t discIndex) {
  if (isSheetName(name) && cli::sheetNamesAudioFiles(name)) return cli::printDiscInfo(name);
  try {
    std::unique_ptr<Disc> disc = openOnePass(name, discIndex);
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
    } else if (auto* pbpDisc = dynamic_cast<const PbpDiscSource*>(&first)) {
      std::printf("Blocks: %zu of %u sectors\n", pbpDisc->layout().blocks.size(), pbpDisc->runLength());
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
    for (const auto& part : sources) {
      if (const std::string note = noChecksumNote(part->fileName()); !note.empty()) {
        std::printf("Checksum: none in %s: %s\n", part->fileName().c_str(), note.c_str());
      }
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
// The same facts as one JSON object, added to json; the whole document when it names the command.
int infoJson(const std::string& name, JsonWriter& json, bool namingTheCommand, const std::string& playlist = "",
             std::size_t discIndex = 0) {
  try {
    std::unique_ptr<Disc> disc = openOnePass(name, discIndex);
    const auto& sources = disc->drive().sources();
    const bool audioFiles = isSheetName(name) && cli::sheetNamesAudioFiles(name);
    json.beginObject();
    if (namingTheCommand) json.value("command", "info");
    json.value("image", name);
    if (playlist == name) json.value("disc", static_cast<uint64_t>(discIndex + 1));
    if (!playlist.empty()) json.value("playlist", playlist);
    json.value("format", audioFiles ? "sheet and the data files it names" : imageKind(*disc, name));
    json.value("length", disc->length().msfText()).value("sectors", disc->length().getAbsoluteFrame() - kLeadInFrames);
    if (!disc->sheetName().empty() && disc->sheetName() != sources.front()->fileName()) {
      json.value("sheet", disc->sheetName());
    } else {
      json.null("sheet");
    }
    if (auto* chd = dynamic_cast<const ChdSource*>(sources.front().get())) {
      const auto& header = chd->chdFile().header();
      json.beginObject("chd").value("hunks", header.hunkCount).value("hunkBytes", header.hunkBytes);
      json.value("framesPerHunk", chd->chdFile().framesPerHunk()).value("codecs", chd->chdFile().codecNames()).end();
    }
    std::vector<std::string> formats;
    json.beginArray("files");
    for (const auto& part : sources) {
      const bool audio = !dynamic_cast<const RawFileSource*>(part.get()) &&
                         !dynamic_cast<const CompressedTrackSource*>(part.get()) &&
                         !dynamic_cast<const ChdSource*>(part.get()) &&
                         !dynamic_cast<const PbpDiscSource*>(part.get()) && !nameEndsWith(part->fileName(), ".ecm");
      formats.push_back(audio ? kAudioFileFormat : formatOf(part->fileName()));
      const std::string note = noChecksumNote(part->fileName());
      json.beginObject().value("name", part->fileName()).value("format", formats.back());
      json.value("restoredBytes", part->restoredBytes()).flag("checksum", note.empty());
      if (!note.empty()) json.value("note", note);
      if (auto* compressed = dynamic_cast<const CompressedTrackSource*>(part.get())) {
        json.value("index", compressed->indexFileName()).value("blocks", compressed->blockCount());
        json.value("blockSectors", compressed->runLength());
      }
      json.end();
    }
    json.end();
    const std::vector<Track>& tracks = disc->tracks();
    json.beginArray("tracks");
    for (size_t t = 1; t < tracks.size(); ++t) {
      json.beginObject().value("number", static_cast<uint64_t>(t)).value("type", tracks[t].audio ? "audio" : "data");
      json.value("start", tracks[t].start.msfText()).value("end", tracks[t].end.msfText());
      json.value("length", tracks[t].length.msfText());
      const uint32_t sector = tracks[t].start.getAbsoluteFrame() - kLeadInFrames;
      for (size_t i = 0; i < sources.size(); ++i) {
        const uint32_t from = disc->drive().firstSectorOf(i);
        if (sector >= from && sector < from + sources[i]->sectorCount()) json.value("file", sources[i]->fileName());
      }
      json.end();
    }
    json.end();
    if (!tracks.empty()) json.value("leadOut", tracks[0].start.msfText());
    json.end();
    return 0;
  } catch (const Exception& e) {
    showError(e);
    return failure(name, e.summary());
  } catch (const std::exception& e) {
    return failure(name, e.what());
  }
}

}  // namespace

int infoCommand(const std::vector<std::string>& names, const CommandContext& context) {
  const OutputMode& mode = context.mode;
  const DiscsToInspect found = collectDiscsToInspect(names, !mode.json);
  const std::vector<InspectedDisc>& discs = found.discs;
  int status = found.status;
  if (!mode.json) {
    if (mode.quiet) silenceStandardOutput();
    for (size_t n = 0; n < discs.size(); ++n) {
      if (interrupted) return kInterrupted;
      const std::string heading = discHeading(discs, n);
      // A blank line between two discs, as between two discs of a playlist.
      std::printf("%s%s", heading.empty() && n > 0 ? "\n" : "", heading.empty() ? "" : (heading + "\n").c_str());
      std::fflush(stdout);
      const int outcome =
          forEachDisc(discs[n].name, [&](const std::string& disc) { return info(disc, discs[n].disc); });  // a playlist left here cannot be read: says why
      std::fflush(stdout);
      if (outcome != 0 && status == 0) status = outcome;
    }
    return status;
  }
  JsonWriter json;
  // One disc alone is the document itself, as it always was; a playlist's discs or many discs
  // are a list.
  if (discs.size() == 1 && discs[0].playlist.empty() && names.size() == 1 && !isFolder(names[0])) {
    if (const int outcome = infoJson(discs[0].name, json, true); outcome != 0) return outcome;
    std::printf("%s\n", json.text().c_str());
    return status;
  }
  json.beginObject().value("command", "info");
  if (names.size() == 1 && isPlaylistName(names[0])) json.value("playlist", names[0]);
  json.beginArray("discs");
  for (const InspectedDisc& disc : discs) {
    std::vector<std::string> none;
    if (isPlaylistName(disc.name) && !discsOfPlaylist(disc.name, none)) {
      status = kFailed;
      continue;
    }
    if (const int outcome = infoJson(disc.name, json, false, disc.playlist, disc.disc); outcome != 0 && status == 0) {
      status = outcome;
    }
  }
  json.end().end();
  std::printf("%s\n", json.text().c_str());
  return status;
}

}  // namespace kestrum::cli
