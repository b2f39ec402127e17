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
#include <memory>
#include <thread>

#include "JsonWriter.h"
#include "commands/DiscsToInspect.h"
#include "commands/FileVerifier.h"
#include "commands/Jobs.h"
#include "commands/OnePassDisc.h"
#include "commands/ExitStatus.h"
#include "commands/PlaylistCommands.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "drive/Disc.h"
#include "formats/DiscFiles.h"
#include "formats/Playlist.h"
#include "platform/ErrorDisplay.h"
#include "tool/ChdIntegrity.h"
#include "tool/ParallelReadSource.h"

namespace kestrum::cli {

namespace {

std::string timeOf(uint32_t sector) { return CDTime::fromFrames(kLeadInFrames + sector).msfText(); }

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

// One disc as verify reads it, before anything of it is said.
struct VerifiedDisc {
  std::vector<FileResult> results;
  size_t files = 0, tracks = 0;
  bool opened = false;  // a sheet's disc opened whole
  std::string error;    // the sheet, or its disc, could not be read
  int status = 0;
};

VerifiedDisc verifyDisc(const std::string& name, std::size_t discIndex, FileVerifier& verifier) {
  VerifiedDisc found;
  std::string openError;
  bool discOpened = false;
  try {
    // Each file as the disc reads it, its times the disc's.
    const std::unique_ptr<Disc> disc = openOnePass(name, discIndex);
    const auto& sources = disc->drive().sources();
    discOpened = true;
    found.opened = discfiles::isSheetName(name);
    found.files = sources.size();
    found.tracks = disc->tracks().size() - 1;
    for (size_t i = 0; i < sources.size(); ++i) {
      found.results.push_back(verifier.verify(*sources[i], disc->drive().firstSectorOf(i)));
      found.status = std::max(found.status, statusOf(found.results.back()));
      if (found.results.back().interrupted) break;
    }
  } catch (const Exception& e) {
    showError(e);
    openError = e.summary();
  }
  if (!discOpened) {
    // The files are still read one by one, their times counted from each file's start.
    std::vector<discfiles::DiscFile> files;
    if (discfiles::isSheetName(name)) {
      try {
        files = discfiles::listDiscFiles(name, true);
      } catch (const Exception& e) {
        showError(e);
        found.error = e.summary();
      }
    }
    found.files = discfiles::isSheetName(name) ? files.size() : 1;
    for (size_t i = 0; i < found.files && found.error.empty(); ++i) {
      found.results.push_back(files.empty() ? verifier.verifyAlone(name) : verifier.verifyAlone(files[i]));
      found.status = std::max(found.status, statusOf(found.results.back()));
      if (found.results.back().interrupted) break;
    }
    // Files that are sound but a disc that did not open: its track list is wrong.
    if (found.error.empty() && found.status == 0) found.error = openError;
  }
  if (!found.error.empty()) found.status = std::max(found.status, kFailed);
  return found;
}

// What verify says of a disc, and its part of the JSON document.
void reportDisc(const InspectedDisc& named, const std::string& heading, const VerifiedDisc& disc, const OutputMode& mode,
                JsonWriter& json) {
  const std::string& name = named.name;
  if (!heading.empty() && mode.talk()) std::printf("%s\n", heading.c_str());
  json.beginObject().value("image", name);
  if (!named.playlist.empty()) json.value("playlist", named.playlist);
  if (named.playlist == name) json.value("disc", static_cast<uint64_t>(named.disc + 1));
  json.beginArray("files");
  for (const FileResult& result : disc.results) {
    printResult(result, mode);
    writeJson(json, result);
  }
  json.end();
  if (disc.error.empty() && disc.status == 0 && disc.opened && mode.talk()) {
    std::printf("%s: %zu files, %zu tracks, no damage found\n", name.c_str(), disc.files, disc.tracks);
  }
  if (!disc.error.empty()) {
    std::fprintf(stderr, "kestrum: %s: %s\n", name.c_str(), disc.error.c_str());
    json.value("error", disc.error);
  }
  json.value("status", disc.status).end();
  std::fflush(stdout);
}

}  // namespace

int verifyCommand(const std::vector<std::string>& names, const CommandContext& context) {
  const OutputMode& mode = context.mode;
  const DiscsToInspect found = collectDiscsToInspect(names, !mode.json);
  // The cores shared out among the discs read at once, each decoded on its share.
  FileVerifier verifier(context.terminal,
                        decodersPerDisc(std::thread::hardware_concurrency(),
                                        static_cast<unsigned>(std::min<size_t>(context.jobs, found.discs.size()))));
  int status = found.status;
  JsonWriter json;
  json.beginObject().value("command", "verify").beginArray("images");
  const std::vector<InspectedDisc>& images = found.discs;
  std::vector<VerifiedDisc> discs(images.size());
  std::vector<bool> playlistFailed(images.size(), false);
  status = std::max(status, runJobsInOrder(
      images.size(), context.jobs, context.terminal,
      [&](size_t n) {
        if (isPlaylistName(images[n].name)) {
          playlistFailed[n] = true;  // only a playlist that cannot be read is left as a disc
          return kFailed;
        }
        discs[n] = verifyDisc(images[n].name, images[n].disc, verifier);
        return discs[n].status;
      },
      [&](size_t n) {
        if (playlistFailed[n]) {
          std::vector<std::string> none;
          discsOfPlaylist(images[n].name, none);  // says why
          return;
        }
        reportDisc(images[n], discHeading(images, n), discs[n], mode, json);
      }));
  json.end().value("status", status).end();
  if (mode.json) std::printf("%s\n", json.text().c_str());
  std::fflush(stdout);
  return status;
}

}  // namespace kestrum::cli
