// kestrum hash [--dat DAT] DISC...: the size, CRC32, MD5 and SHA-1 of each file of each disc
// (compressed files, CHD tracks, .ecm images restored, audio files decoded, each under the
// name of the raw file it stands for; a sheet itself; a CloneCD disc's .sub beside it) and,
// with a database, one verdict per disc, each disc judged on its own against the database
// read once (RedumpDat.h), then a summary line. Exit status: 0 every disc read (and, with a
// database, every one matches); 1 some disc differs or is not in the database, or (without
// one) a file could not be read; with a database, 2 when a file could not be read or the
// database is bad; 130 interrupted.
#include "commands/Commands.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "JsonWriter.h"
#include "RedumpDat.h"
#include "base/Exception.h"
#include "TerminalDialogs.h"
#include "commands/DiscHashes.h"
#include "commands/DiscsToInspect.h"
#include "commands/Jobs.h"
#include "commands/ExitStatus.h"
#include "formats/Playlist.h"
#include "platform/ErrorDisplay.h"
#include "tool/ParallelReadSource.h"

namespace kestrum::cli {

namespace {

// hash --dat's own statuses: a disc that differs, a file or a database that cannot be read.
constexpr int kDiffers = kFailed;
constexpr int kUnreadable = 2;

using Role = DiscFileHashes::Role;

enum class Outcome { matches, differs, missing, notInDat, unreadable };

Outcome outcomeOf(const HashedDisc& disc) {
  if (!disc.errors.empty()) return Outcome::unreadable;
  switch (disc.verdict.kind) {
    case DiscVerdict::Kind::matches:
      return Outcome::matches;
    case DiscVerdict::Kind::notInDat:
      return Outcome::notInDat;
    default:
      return disc.verdict.problems.empty() ? Outcome::missing : Outcome::differs;
  }
}

std::string joined(const std::vector<std::string>& items, const char* separator, const char* each = "") {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : separator) + std::string(each) + item;
  return text;
}

// "Game (USA): matches", "Game (USA): differs: ...", "Game (USA): missing X", "x.cue: not in the DAT".
std::string verdictLine(const HashedDisc& disc) {
  const std::string subject = disc.verdict.game ? disc.verdict.game->name : disc.operand;
  switch (outcomeOf(disc)) {
    case Outcome::unreadable:
      return disc.operand + ": unreadable: " + joined(disc.errors, "; ");
    case Outcome::notInDat:
      return disc.operand + ": not in the DAT";
    case Outcome::matches:
      return subject + ": matches";
    case Outcome::missing:
      return subject + ": " + joined(disc.verdict.missing, ", ", "missing ");
    case Outcome::differs:
      break;
  }
  std::string line = subject + ": differs: " + joined(disc.verdict.problems, "; ");
  if (!disc.verdict.missing.empty()) line += "; " + joined(disc.verdict.missing, ", ", "missing ");
  return line;
}

const char* outcomeName(Outcome o) {
  switch (o) {
    case Outcome::matches:
      return "matches";
    case Outcome::differs:
      return "differs";
    case Outcome::missing:
      return "missing files";
    case Outcome::notInDat:
      return "not in the DAT";
    default:
      return "unreadable";
  }
}

void writeJson(JsonWriter& json, const HashedDisc& disc, bool judged) {
  json.beginObject().value("disc", disc.operand);
  if (!disc.playlist.empty()) json.value("playlist", disc.playlist);
  if (disc.playlist == disc.operand) json.value("discNumber", static_cast<uint64_t>(disc.disc + 1));
  json.beginArray("files");
  for (const HashedFile& f : disc.files) {
    json.beginObject().value("name", f.file.name).value("size", f.file.hashes.size);
    json.value("crc32", f.file.hashes.crc32).value("md5", f.file.hashes.md5).value("sha1", f.file.hashes.sha1);
    if (!f.from.empty()) json.value("from", f.from);
    json.end();
  }
  json.end().beginArray("missing");
  for (const auto& m : disc.missing) json.value(nullptr, m);
  json.end().beginArray("errors");
  for (const auto& e : disc.errors) json.value(nullptr, e);
  json.end();
  if (judged) {
    json.value("verdict", outcomeName(outcomeOf(disc)));
    if (disc.verdict.game) {
      json.value("game", disc.verdict.game->name);
    } else {
      json.null("game");
    }
    json.beginArray("problems");
    for (const auto& p : disc.verdict.problems) json.value(nullptr, p);
    for (const auto& m : disc.verdict.missing) json.value(nullptr, "missing " + m);
    json.end().beginArray("notes");
    for (const auto& n : disc.verdict.notes) json.value(nullptr, n);
    json.end();
  }
  json.end();
}

}  // namespace

int hashCommand(const std::vector<std::string>& operands, const std::string& datName, const CommandContext& context) {
  const OutputMode& mode = context.mode;
  const bool judging = !datName.empty();
  // The database first, once for every disc: a broken one is reported before any file is hashed.
  std::vector<DatGame> games;
  if (judging) {
    try {
      games = readDat(datName);
    } catch (const Exception& e) {
      showError(e);
      std::fprintf(stderr, "kestrum: %s: %s\n", datName.c_str(), e.summary().c_str());
      return kUnreadable;
    }
  }
  const DatIndex index(games);
  JsonWriter json;
  json.beginObject().value("command", "hash");
  if (judging) {
    json.value("dat", datName);
  } else {
    json.null("dat");
  }
  json.beginArray("discs");
  // A playlist stands for each disc it names, each judged on its own.
  const DiscsToInspect found = collectDiscsToInspect(operands, !mode.json, true);
  std::vector<HashedDisc> discs;
  for (const InspectedDisc& named : found.discs) {
    discs.push_back(HashedDisc{named.name, named.playlist, named.disc, {}, {}, {}, {}, {}});
  }
  size_t counts[5] = {};
  int status = found.status;
  bool stopped = false;
  // The cores shared out among the discs read at once, each decoded on its share.
  const unsigned decoders = decodersPerDisc(std::thread::hardware_concurrency(),
                                            static_cast<unsigned>(std::min<size_t>(context.jobs, discs.size())));
  const int run = runJobsInOrder(
      discs.size(), context.jobs, context.terminal,
      [&](size_t n) {
        HashedDisc& disc = discs[n];
        if (isPlaylistName(disc.operand)) {
          // Only a playlist that cannot be read is left as a disc.
          try {
            readPlaylist(disc.operand);
          } catch (const Exception& e) {
            addError(disc, disc.operand, e);
          }
        }
        if (disc.errors.empty() && !hashDisc(disc, mode.talk(), decoders)) return kInterrupted;
        if (judging) {
          std::vector<DiscFileHashes> files;
          for (const auto& f : disc.files) files.push_back(f.file);
          disc.verdict = judgeDisc(index, files, disc.missing);
        }
        return 0;
      },
      [&](size_t n) {
        HashedDisc& disc = discs[n];
        if (stopped || interrupted) {
          stopped = true;
          return;
        }
        if (const std::string heading = discHeading(found.discs, n); !heading.empty() && mode.talk()) {
          std::printf("%s\n", heading.c_str());
        }
        sayLines(disc);
        if (!judging) {
          if (!disc.errors.empty() || !disc.missing.empty()) status = std::max(status, kDiffers);
          writeJson(json, disc, false);
          return;
        }
        const Outcome outcome = outcomeOf(disc);
        ++counts[static_cast<size_t>(outcome)];
        status = std::max(status, outcome == Outcome::unreadable ? kUnreadable : outcome == Outcome::matches ? 0 : kDiffers);
        if (mode.talk() || (mode.quiet && !mode.json && outcome != Outcome::matches)) {
          std::printf("%s\n", verdictLine(disc).c_str());
          if (mode.talk()) {
            for (const auto& note : disc.verdict.notes) std::printf("  %s\n", note.c_str());
          }
        }
        std::fflush(stdout);
        writeJson(json, disc, true);
      });
  if (run == kInterrupted || stopped) return kInterrupted;
  json.end();
  const size_t differ = counts[static_cast<size_t>(Outcome::differs)] + counts[static_cast<size_t>(Outcome::missing)];
  if (judging) {
    json.beginObject("summary")
        .value("match", uint64_t{counts[static_cast<size_t>(Outcome::matches)]})
        .value("differ", uint64_t{differ})
        .value("notInDat", uint64_t{counts[static_cast<size_t>(Outcome::notInDat)]})
        .value("unreadable", uint64_t{counts[static_cast<size_t>(Outcome::unreadable)]})
        .end();
    if (mode.talk()) {
      std::printf("%zu disc%s: %zu match, %zu differ, %zu not in the DAT, %zu unreadable\n", discs.size(),
                  discs.size() == 1 ? "" : "s",
                  counts[static_cast<size_t>(Outcome::matches)], differ, counts[static_cast<size_t>(Outcome::notInDat)],
                  counts[static_cast<size_t>(Outcome::unreadable)]);
    }
  }
  json.value("status", status).end();
  if (mode.json) std::printf("%s\n", json.text().c_str());
  std::fflush(stdout);
  return status;
}


}  // namespace kestrum::cli
