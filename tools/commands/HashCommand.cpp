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

#include "AudioTrackFiles.h"
#include "JsonWriter.h"
#include "TerminalDialogs.h"
#include "RedumpDat.h"
#include "TrackHashes.h"
#include "base/Exception.h"
#include "formats/DiscFiles.h"
#include "formats/ImageName.h"
#include "formats/Playlist.h"
#include "platform/ErrorDisplay.h"
#include "platform/RegularFile.h"
#include "tool/TrackTool.h"

namespace kestrum::cli {

namespace {

constexpr int kDiffers = 1;
constexpr int kUnreadable = 2;
constexpr int kInterrupted = 130;

using Role = DiscFileHashes::Role;

std::string withoutFolder(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct HashedFile {
  DiscFileHashes file;
  std::string from;  // the file read, when it is not the raw file itself
};

struct Disc {
  std::string operand;
  std::string playlist;  // the playlist that named it, if any
  std::vector<HashedFile> files;
  std::vector<std::string> missing;  // named by the sheet, not there
  std::vector<std::string> errors;   // "FILE: message" of what could not be read
  DiscVerdict verdict;
};

// A file to hash: what it is read from and how.
struct ToHash {
  std::string shown;  // the raw file's name, as a database lists it
  std::string read;
  bool restored = false;  // read is a compressed, ECM or audio copy of it
  bool audio = false;
  Role role = Role::track;
  bool text = false;  // read holds the text to hash, not a file name
};

// The name of a file a sheet names but that is not there, from the error that says so.
std::string missingName(const Exception& e) {
  const std::string prefix = "Cannot open file: ";
  const std::string first = e.messages.empty() ? "" : e.messages.front();
  return withoutFolder(first.rfind(prefix, 0) == 0 ? first.substr(prefix.size()) : first);
}

void tell(const std::string& subject, const Exception& e) {
  showError(e);
  std::fprintf(stderr, "kestrum: %s: %s\n", subject.c_str(), e.summary().c_str());
}

void error(Disc& disc, const std::string& subject, const Exception& e) {
  tell(subject, e);
  disc.errors.push_back(subject + ": " + e.summary());
}

std::vector<ToHash> filesOf(Disc& disc) {
  const std::string& name = disc.operand;
  std::vector<ToHash> toHash;
  if (!discfiles::isSheetName(name)) {
    const std::string extension = compressedExtensionOf(name);
    const bool ecm = nameEndsWith(name, ".ecm");
    const std::string raw = ecm ? name.substr(0, name.size() - 4) : extension.empty() ? name : decompressedName(name, extension);
    toHash.push_back(ToHash{withoutFolder(raw), name, ecm || !extension.empty()});
    return toHash;
  }
  std::vector<Exception> notThere;
  std::vector<discfiles::DiscFile> files;
  try {
    // As the plug-in finds them: a one-file sheet's data file may be there only as NAME.ecm.
    files = discfiles::listDiscFiles(name, true, &notThere);
  } catch (const Exception& e) {
    error(disc, name, e);
    return toHash;
  }
  // A file not there is said, and judged as missing from the disc (not as one that cannot be read).
  for (const auto& e : notThere) {
    tell(name, e);
    disc.missing.push_back(missingName(e));
  }
  for (const auto& file : files) {
    if (file.format == discfiles::kAudioFileFormat) {
      toHash.push_back(ToHash{withoutFolder(rawTrackNameOf(file.path)), file.path, true, true});
      continue;
    }
    const bool ecm = nameEndsWith(file.rawPath, ".ecm");
    toHash.push_back(ToHash{withoutFolder(ecm ? file.rawPath.substr(0, file.rawPath.size() - 4) : file.rawPath),
                            file.path, ecm || !file.format.empty()});
  }
  // A sheet is a file of the disc too, as databases list it; so is a CloneCD disc's .sub. A
  // sheet that names audio files is hashed as it was before they were made: naming the raw
  // tracks they stand for (as decompress writes it).
  if (std::any_of(files.begin(), files.end(),
                  [](const discfiles::DiscFile& f) { return f.format == discfiles::kAudioFileFormat; })) {
    try {
      toHash.push_back(ToHash{withoutFolder(name), sheetWithRawTracks(discfiles::readRequiredSheet(name)), true,
                              false, Role::sheet, true});
    } catch (const Exception& e) {
      error(disc, name, e);
    }
  } else {
    toHash.push_back(ToHash{withoutFolder(name), name, false, false, Role::sheet});
  }
  if (nameEndsWith(name, ".ccd")) {
    const std::string sub = name.substr(0, name.size() - 4) + ".sub";
    if (isRegularFile(sub)) toHash.push_back(ToHash{withoutFolder(sub), sub, false, false, Role::companion});
  }
  return toHash;
}

void printHashes(const HashedFile& f) {
  const TrackHashes& h = f.file.hashes;
  std::printf("%s  size %llu  crc32 %s  md5 %s  sha1 %s%s\n", f.file.name.c_str(),
              static_cast<unsigned long long>(h.size), h.crc32.c_str(), h.md5.c_str(), h.sha1.c_str(),
              f.from.empty() ? "" : ("  (from " + f.from + ")").c_str());
}

// Hashes every file of the disc, printing each line as it is done; false when interrupted.
bool hashDisc(Disc& disc, const OutputMode& mode) {
  if (nameEndsWith(disc.operand, ".chd")) {
    try {
      const auto tracks = hashChdTracks(disc.operand);
      for (size_t i = 0; i < tracks.size(); ++i) {
        // The last is the sheet the CHD gives, which it does not store.
        const Role role = i + 1 == tracks.size() ? Role::madeSheet : Role::track;
        disc.files.push_back(HashedFile{DiscFileHashes{tracks[i].first, tracks[i].second, role}, disc.operand});
        if (mode.talk()) printHashes(disc.files.back());
      }
    } catch (const Exception& e) {
      error(disc, disc.operand, e);
    }
    return !interrupted;
  }
  for (const ToHash& file : filesOf(disc)) {
    if (interrupted) return false;
    try {
      const TrackHashes h = file.text    ? hashText(file.read)
                            : file.audio ? hashAudioTrackFile(file.read)
                                         : hashTrackFile(file.read);
      const std::string from = file.text ? "the sheet naming raw tracks" : file.restored ? file.read : "";
      disc.files.push_back(HashedFile{DiscFileHashes{file.shown, h, file.role}, from});
      if (mode.talk()) printHashes(disc.files.back());
    } catch (const Exception& e) {
      error(disc, file.read, e);
    }
  }
  return !interrupted;
}

enum class Outcome { matches, differs, missing, notInDat, unreadable };

Outcome outcomeOf(const Disc& disc) {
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
std::string verdictLine(const Disc& disc) {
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

void writeJson(JsonWriter& json, const Disc& disc, bool judged) {
  json.beginObject().value("disc", disc.operand);
  if (!disc.playlist.empty()) json.value("playlist", disc.playlist);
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

int hashCommand(const std::vector<std::string>& operands, const std::string& datName, const OutputMode& mode) {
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
  std::vector<Disc> discs;
  for (const std::string& operand : operands) {
    if (!isPlaylistName(operand)) {
      discs.push_back(Disc{operand, "", {}, {}, {}, {}});
      continue;
    }
    try {
      for (const PlaylistDisc& named : readPlaylist(operand)) discs.push_back(Disc{named.name, operand, {}, {}, {}, {}});
    } catch (const Exception& e) {
      Disc unreadable{operand, "", {}, {}, {}, {}};
      error(unreadable, operand, e);
      discs.push_back(std::move(unreadable));
    }
  }
  size_t counts[5] = {};
  int status = 0;
  std::string lastPlaylist;
  size_t inPlaylist = 0;
  for (Disc& disc : discs) {
    if (!disc.playlist.empty()) {
      inPlaylist = disc.playlist == lastPlaylist ? inPlaylist + 1 : 1;
      if (mode.talk()) {
        std::printf("%sDisc %zu of %s: %s\n", &disc == discs.data() ? "" : "\n", inPlaylist, disc.playlist.c_str(),
                    disc.operand.c_str());
      }
    }
    lastPlaylist = disc.playlist;
    if (disc.errors.empty() && !hashDisc(disc, mode)) return kInterrupted;
    if (!judging) {
      if (!disc.errors.empty() || !disc.missing.empty()) status = kDiffers;
      writeJson(json, disc, false);
      continue;
    }
    std::vector<DiscFileHashes> files;
    for (const auto& f : disc.files) files.push_back(f.file);
    disc.verdict = judgeDisc(index, files, disc.missing);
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
  }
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
