// kestrum verify: every sector of every file of an image read once. Each damaged block, hunk
// or run is reported with the disc times of its sectors (the run goes on after it); a CHD's
// stored SHA-1s (raw, overall, and a child's parent's) are compared with what it restores
// (tool/ChdIntegrity.h); a whole-image .ecm's end checksum is checked; and the Mode 1 and
// Mode 2 Form 1 sectors whose EDC or parity do not match are counted, a warning (copy
// protections make such sectors on purpose). .elzo and .secm carry no checksum of their own:
// verify says so, and what it checks of them is what the sectors carry themselves.
#include "commands/Commands.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "JsonWriter.h"
#include "TerminalDialogs.h"
#include "commands/ChecksumNote.h"
#include "commands/PlaylistCommands.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "codec/CompressedFormats.h"
#include "drive/Disc.h"
#include "formats/ChdSource.h"
#include "formats/CompressedTrackSource.h"
#include "formats/DiscFiles.h"
#include "formats/EcmImageSource.h"
#include "formats/ImageName.h"
#include "formats/openAudioFile.h"
#include "formats/openImage.h"
#include "platform/ErrorDisplay.h"
#include "tool/ChdIntegrity.h"
#include "tool/SectorChecks.h"
#include "tool/TrackTool.h"

namespace kestrum::cli {

namespace {

constexpr int kFailed = 1;
constexpr int kInterrupted = 130;
constexpr size_t kBadSectorsShown = 5;

std::string timeOf(uint32_t sector) { return CDTime::fromFrames(kLeadInFrames + sector).msfText(); }

// The lines of an error after its first, which names the file again: what is wrong.
std::string faultOf(const Exception& e) {
  std::string fault;
  for (size_t i = 1; i < e.messages.size(); ++i) fault += (fault.empty() ? "" : ": ") + e.messages[i];
  return fault.empty() ? e.summary() : fault;
}

struct Damage {
  bool holdsSectors = true;
  uint32_t first = 0, last = 0;  // disc sectors from 00:02:00
  std::string unit;              // "block 1" of a compressed track, else ""
  std::string where;             // "bytes ... of the data file", "of the parent CHD file ...", or ""
  std::string fault;
};

struct FileResult {
  std::string name;
  std::string kind;  // "raw", ".elzma", "CHD", ".ecm", "audio file"
  uint32_t sectors = 0;
  uint32_t units = 0;      // blocks, hunks or runs read
  std::string unitName;    // "blocks", "hunks", "runs of N sectors"
  std::vector<Damage> damage;
  std::vector<ChdSha1Check> sha1;
  bool endChecksumChecked = false, endChecksumMatches = true;  // a whole-image .ecm
  uint32_t badSectors = 0;
  std::vector<uint32_t> firstBadSectors;
  std::string note;   // no checksum
  std::string error;  // could not be read at all
  bool interrupted = false;

  bool sound() const {
    return error.empty() && damage.empty() && endChecksumMatches &&
           std::all_of(sha1.begin(), sha1.end(), [](const ChdSha1Check& c) { return c.matches(); });
  }
};

class Verifier {
 public:
  Verifier(TerminalDialogs& terminal, const OutputMode& mode) : terminal_(terminal), mode_(mode) {}

  FileResult verifyFile(const std::string& name, const std::string& format, uint32_t discOffset);

 private:
  void noteSector(FileResult& result, uint32_t sector, const uint8_t* data) {
    const SectorCheck check = checkDataSector(data);
    if (check != SectorCheck::edcMismatch && check != SectorCheck::eccMismatch) return;
    ++result.badSectors;
    if (result.firstBadSectors.size() < kBadSectorsShown) result.firstBadSectors.push_back(sector);
  }
  void verifyChd(const std::string& name, uint32_t discOffset, FileResult& result);
  void verifySource(SectorSource& source, uint32_t discOffset, bool audio, FileResult& result);

  TerminalDialogs& terminal_;
  const OutputMode& mode_;
};

void Verifier::verifyChd(const std::string& name, uint32_t discOffset, FileResult& result) {
  result.kind = "CHD";
  auto meter = dialogs().progress("Verifying...", "");
  const ChdIntegrityReport report = checkChdIntegrity(
      name, {},
      [&](uint64_t done, uint64_t total) {
        meter->setProgress(total ? static_cast<float>(done) / static_cast<float>(total) : 0.0f);
        return !interrupted;
      },
      [&](uint32_t sector, const uint8_t* data) { noteSector(result, discOffset + sector, data); });
  meter.reset();
  if (report.stopped) {
    result.interrupted = true;
    return;
  }
  result.sectors = report.sectors;
  result.units = report.hunks;
  result.unitName = "hunks";
  for (const auto& hunk : report.damaged) {
    Damage d;
    d.holdsSectors = hunk.holdsSectors;
    d.first = discOffset + hunk.firstSector;
    d.last = discOffset + hunk.lastSector;
    d.where = hunk.file == name ? "" : "of the parent CHD file " + hunk.file;
    d.fault = hunk.fault;
    result.damage.push_back(std::move(d));
  }
  result.sha1 = report.checks;
  for (const std::string& file : report.withoutSha1) {
    result.note += std::string(result.note.empty() ? "" : " ") + (file == name ? "it" : "its parent " + file) +
                   " stores no SHA-1 (chdman leaves them out of an uncompressed CHD), so damage inside its hunks "
                   "cannot be seen; 'kestrum compress --format chd' makes one that carries a check.";
  }
}

void Verifier::verifySource(SectorSource& source, uint32_t discOffset, bool audio, FileResult& result) {
  auto* compressed = dynamic_cast<CompressedTrackSource*>(&source);
  const uint32_t sectors = source.sectorCount();
  result.sectors = sectors;
  auto meter = dialogs().progress("Verifying...", "");
  // A compressed track block by block, so that each damaged block is told on its own.
  const uint32_t step = compressed ? compressed->runLength() : std::max(source.runLength(), 32u);
  result.unitName = compressed ? "blocks" : "runs of " + std::to_string(step) + " sectors";
  std::vector<uint8_t> run(size_t{step} * kSectorSize);
  for (uint32_t first = 0; first < sectors; first += step) {
    if (interrupted) {
      result.interrupted = true;
      return;
    }
    meter->setProgress(static_cast<float>(first) / static_cast<float>(sectors));
    const uint32_t count = std::min(step, sectors - first);
    ++result.units;
    try {
      source.read(first, count, run.data());
    } catch (const Exception& e) {
      showError(e);
      Damage d;
      d.first = discOffset + first;
      d.last = discOffset + first + count - 1;
      if (compressed) {
        const uint32_t block = first / step;
        d.unit = "block " + std::to_string(block);
        d.where = "bytes " + std::to_string(compressed->blockOffset(block)) +
                  " to " + std::to_string(compressed->blockOffset(block + 1)) + " of the data file";
      }
      d.fault = faultOf(e);
      result.damage.push_back(std::move(d));
      continue;
    }
    if (audio) continue;
    for (uint32_t s = 0; s < count; ++s) noteSector(result, discOffset + first + s, run.data() + size_t{s} * kSectorSize);
  }
  meter->setProgress(1);
}

FileResult Verifier::verifyFile(const std::string& name, const std::string& format, uint32_t discOffset) {
  FileResult result;
  result.name = name;
  result.note = noChecksumNote(name);
  try {
    terminal_.setLabel("verify " + name, 0);
    if (nameEndsWith(name, ".chd")) {
      verifyChd(name, discOffset, result);
      return result;
    }
    if (format == discfiles::kAudioFileFormat) {
      result.kind = "audio file";
      const std::unique_ptr<SectorSource> source = openAudioFile(name);
      terminal_.setLabel("verify " + name, uint64_t{source->sectorCount()} * kSectorSize);
      verifySource(*source, discOffset, true, result);
      return result;
    }
    OpenedImage image = openImage(name);
    SectorSource& source = *image.sources.front();
    const std::string extension = compressedExtensionOf(name);
    result.kind = !extension.empty() ? extension : nameEndsWith(name, ".ecm") ? ".ecm" : "raw";
    terminal_.setLabel("verify " + name, uint64_t{source.sectorCount()} * kSectorSize);
    verifySource(source, discOffset, false, result);
    if (auto* ecm = dynamic_cast<EcmImageSource*>(&source); ecm && !result.interrupted) {
      result.endChecksumChecked = true;
      result.endChecksumMatches = ecm->checksumMatches();
    }
  } catch (const Exception& e) {
    showError(e);
    result.error = e.summary();
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  return result;
}

void printResult(const FileResult& r, const OutputMode& mode) {
  if (!r.error.empty()) {
    std::fprintf(stderr, "kestrum: %s: %s\n", r.name.c_str(), r.error.c_str());
    return;
  }
  if (r.interrupted) {
    std::fprintf(stderr, "kestrum: %s: interrupted\n", r.name.c_str());
    return;
  }
  if (mode.json) return;
  for (const Damage& d : r.damage) {
    const std::string sectors =
        d.holdsSectors ? "sectors " + timeOf(d.first) + " to " + timeOf(d.last) : "padding between tracks";
    // "damaged block 1 (sectors A to B, bytes ...)" or "damaged sectors A to B (of the parent ...)".
    const std::string where = d.unit.empty() ? sectors + (d.where.empty() ? "" : " (" + d.where + ")")
                                             : d.unit + " (" + sectors + (d.where.empty() ? "" : ", " + d.where) + ")";
    std::fprintf(stderr, "kestrum: %s: damaged %s: %s\n", r.name.c_str(), where.c_str(), d.fault.c_str());
  }
  for (const ChdSha1Check& c : r.sha1) {
    if (c.matches()) continue;
    if (c.what.rfind("parent", 0) == 0) {
      std::fprintf(stderr, "kestrum: %s: the %s does not match: %s names %s, the parent's data gives %s\n",
                   r.name.c_str(), c.what.c_str(), c.file.c_str(), c.stored.c_str(), c.computed.c_str());
    } else {
      std::fprintf(stderr, "kestrum: %s: the %s of %s does not match: the header has %s, the data gives %s\n",
                   r.name.c_str(), c.what.c_str(), c.file.c_str(), c.stored.c_str(), c.computed.c_str());
    }
  }
  if (!r.endChecksumMatches) {
    std::fprintf(stderr, "kestrum: %s: the end checksum does not match the decoded image: the file is damaged\n",
                 r.name.c_str());
  }
  if (!r.damage.empty()) {
    std::fprintf(stderr, "kestrum: %s: %zu of %u %s damaged\n", r.name.c_str(), r.damage.size(), r.units,
                 r.unitName.c_str());
  }
  if (r.badSectors > 0 && !mode.quiet) {
    std::string times;
    for (uint32_t s : r.firstBadSectors) times += (times.empty() ? "" : ", ") + timeOf(s);
    if (r.badSectors > r.firstBadSectors.size()) times += ", ...";
    std::fprintf(stderr,
                 "kestrum: %s: warning: %u Mode 1 / Mode 2 Form 1 sectors whose EDC/ECC do not match (a bad dump, or "
                 "a copy protection's on purpose): %s\n",
                 r.name.c_str(), r.badSectors, times.c_str());
  }
  if (mode.quiet) return;
  if (!r.note.empty()) std::printf("%s: %s\n", r.name.c_str(), r.note.c_str());
  if (r.sound()) {
    std::string checked;
    if (!r.sha1.empty()) checked = r.sha1.size() > 2 ? "; raw, overall and parent SHA-1 match" : "; raw and overall SHA-1 match";
    std::printf("%s: %u sectors read, no damage found%s\n", r.name.c_str(), r.sectors, checked.c_str());
  }
  std::fflush(stdout);
}

void writeJson(JsonWriter& json, const FileResult& r) {
  json.beginObject();
  json.value("file", r.name).value("format", r.kind).value("sectors", r.sectors);
  json.value("status", !r.error.empty() ? "unreadable" : r.interrupted ? "interrupted" : r.sound() ? "sound" : "damaged");
  if (!r.error.empty()) json.value("error", r.error);
  json.flag("checksum", r.note.empty());
  if (!r.note.empty()) json.value("note", r.note);
  json.beginArray("damaged");
  for (const Damage& d : r.damage) {
    json.beginObject();
    if (d.holdsSectors) json.value("first", timeOf(d.first)).value("last", timeOf(d.last));
    if (!d.unit.empty()) json.value("unit", d.unit);
    if (!d.where.empty()) json.value("where", d.where);
    json.value("fault", d.fault).end();
  }
  json.end();
  json.beginArray("sha1");
  for (const ChdSha1Check& c : r.sha1) {
    json.beginObject().value("what", c.what).value("file", c.file).value("stored", c.stored);
    json.value("computed", c.computed).flag("matches", c.matches()).end();
  }
  json.end();
  if (r.endChecksumChecked) json.flag("endChecksumMatches", r.endChecksumMatches);
  json.beginObject("edcEccMismatches").value("count", r.badSectors).beginArray("first");
  for (uint32_t s : r.firstBadSectors) json.value(nullptr, timeOf(s));
  json.end().end();
  json.end();
}

int statusOf(const FileResult& r) {
  if (r.interrupted) return kInterrupted;
  return r.sound() ? 0 : kFailed;
}

}  // namespace

int verifyCommand(const std::vector<std::string>& names, const CommandContext& context) {
  const OutputMode& mode = context.mode;
  Verifier verifier(context.terminal, mode);
  JsonWriter json;
  json.beginObject().value("command", "verify").beginArray("images");
  int status = 0;
  // A playlist stands for each disc it names, each block headed.
  struct Named {
    std::string image, playlist;
  };
  std::vector<Named> images;
  for (const std::string& name : names) {
    std::vector<std::string> discs;
    if (!discsOfPlaylist(name, discs)) {
      status = kFailed;
      continue;
    }
    for (const std::string& disc : discs) images.push_back(Named{disc, disc == name ? "" : name});
  }
  for (size_t n = 0; n < images.size(); ++n) {
    const std::string& name = images[n].image;
    if (!images[n].playlist.empty() && mode.talk()) {
      size_t first = n;
      while (first > 0 && images[first - 1].playlist == images[n].playlist) --first;
      std::printf("%sDisc %zu of %s: %s\n", n == 0 ? "" : "\n", n - first + 1, images[n].playlist.c_str(), name.c_str());
    }
    json.beginObject().value("image", name);
    if (!images[n].playlist.empty()) json.value("playlist", images[n].playlist);
    json.beginArray("files");
    std::vector<discfiles::DiscFile> files;
    std::string discError;
    int imageStatus = 0;
    std::map<std::string, uint32_t> firstSectors;  // where each file begins on the disc
    std::unique_ptr<Disc> disc;
    std::string openError;
    if (discfiles::isSheetName(name)) {
      try {
        files = discfiles::listDiscFiles(name, true);
      } catch (const Exception& e) {
        showError(e);
        discError = e.summary();
      }
      try {
        DriveSettings settings;
        settings.readAhead = false;
        disc = Disc::open(name, settings);
        const auto& sources = disc->drive().sources();
        for (size_t i = 0; i < sources.size(); ++i) firstSectors[sources[i]->fileName()] = disc->drive().firstSectorOf(i);
      } catch (const Exception& e) {
        // The files are still read one by one, their times counted from each file's start.
        showError(e);
        openError = e.summary();
      }
    } else {
      files.push_back(discfiles::DiscFile{name, name, name, ""});
    }
    for (const auto& file : files) {
      const auto at = firstSectors.find(file.path);
      const FileResult result = verifier.verifyFile(file.path, file.format, at == firstSectors.end() ? 0 : at->second);
      printResult(result, mode);
      writeJson(json, result);
      imageStatus = std::max(imageStatus, statusOf(result));
      if (result.interrupted) break;
    }
    json.end();
    if (discError.empty() && imageStatus == 0 && discfiles::isSheetName(name)) {
      // The disc opened whole: its track list from the sheet, every file found.
      if (!disc) {
        discError = openError;
      } else if (mode.talk()) {
        std::printf("%s: %zu files, %zu tracks, no damage found\n", name.c_str(), files.size(),
                    disc->tracks().size() - 1);
      }
    }
    if (!discError.empty()) {
      std::fprintf(stderr, "kestrum: %s: %s\n", name.c_str(), discError.c_str());
      json.value("error", discError);
      imageStatus = std::max(imageStatus, kFailed);
    }
    json.value("status", imageStatus).end();
    status = std::max(status, imageStatus);
    if (imageStatus == kInterrupted) break;
  }
  json.end().value("status", status).end();
  if (mode.json) std::printf("%s\n", json.text().c_str());
  std::fflush(stdout);
  return status;
}

}  // namespace kestrum::cli
