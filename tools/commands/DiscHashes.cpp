#include "commands/DiscHashes.h"

#include <algorithm>
#include <cstdio>

#include "AudioTrackFiles.h"
#include "TerminalDialogs.h"
#include "TrackHashes.h"
#include "base/NameEndsWith.h"
#include "formats/DiscFiles.h"
#include "platform/ErrorDisplay.h"
#include "platform/RegularFile.h"
#include "tool/TrackTool.h"

namespace kestrum::cli {

namespace {

using Role = DiscFileHashes::Role;

std::string withoutFolder(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

void tell(HashedDisc& disc, const std::string& subject, const Exception& e) {
  showError(e);
  disc.lines.emplace_back(true, "kestrum: " + subject + ": " + e.summary());
}

}  // namespace

void addError(HashedDisc& disc, const std::string& subject, const Exception& e) {
  tell(disc, subject, e);
  disc.errors.push_back(subject + ": " + e.summary());
}

void sayLines(const HashedDisc& disc) {
  for (const auto& [error, line] : disc.lines) {
    if (error) std::fflush(stdout);
    std::fprintf(error ? stderr : stdout, "%s\n", line.c_str());
  }
  std::fflush(stdout);
}

namespace {

std::vector<ToHash> filesOf(HashedDisc& disc) {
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
    addError(disc, name, e);
    return toHash;
  }
  // A file not there is said, and judged as missing from the disc (not as one that cannot be read).
  for (const auto& e : notThere) {
    tell(disc, name, e);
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
      addError(disc, name, e);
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

std::string hashesLine(const HashedFile& f) {
  const TrackHashes& h = f.file.hashes;
  return f.file.name + "  size " + std::to_string(h.size) + "  crc32 " + h.crc32 + "  md5 " + h.md5 + "  sha1 " +
         h.sha1 + (f.from.empty() ? "" : "  (from " + f.from + ")");
}

}  // namespace

bool hashDisc(HashedDisc& disc, bool fileLines, unsigned decoders) {
  const bool pbp = nameEndsWith(disc.operand, ".pbp");
  if (nameEndsWith(disc.operand, ".chd") || pbp) {
    try {
      const auto tracks = pbp ? hashPbpTracks(disc.operand, disc.disc) : hashChdTracks(disc.operand, decoders);
      for (size_t i = 0; i < tracks.size(); ++i) {
        // The last is the sheet the CHD (or PBP) gives, which it does not store (an ISO image has none).
        const Role role = i + 1 == tracks.size() && nameEndsWith(tracks[i].first, ".cue") ? Role::madeSheet : Role::track;
        disc.files.push_back(HashedFile{DiscFileHashes{tracks[i].first, tracks[i].second, role}, disc.operand});
        if (fileLines) disc.lines.emplace_back(false, hashesLine(disc.files.back()));
      }
    } catch (const Exception& e) {
      addError(disc, disc.operand, e);
    }
    return !interrupted;
  }
  for (const ToHash& file : filesOf(disc)) {
    if (interrupted) return false;
    try {
      const TrackHashes h = file.text    ? hashText(file.read)
                            : file.audio ? hashAudioTrackFile(file.read)
                                         : hashTrackFile(file.read, decoders);
      const std::string from = file.text ? "the sheet naming raw tracks" : file.restored ? file.read : "";
      disc.files.push_back(HashedFile{DiscFileHashes{file.shown, h, file.role}, from});
      if (fileLines) disc.lines.emplace_back(false, hashesLine(disc.files.back()));
    } catch (const Exception& e) {
      addError(disc, file.read, e);
    }
  }
  return !interrupted;
}

}  // namespace kestrum::cli
