#include "commands/Commands.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "AudioTrackFiles.h"
#include "ChdTracks.h"
#include "TerminalDialogs.h"
#include "RedumpDat.h"
#include "TrackHashes.h"
#include "base/Exception.h"
#include "commands/ExitStatus.h"
#include "commands/Operand.h"
#include "formats/DiscFiles.h"
#include "formats/ImageName.h"
#include "platform/ErrorDisplay.h"

namespace kestrum::cli {
namespace {

using discfiles::DiscFile;
using discfiles::isSheetName;
using discfiles::kAudioFileFormat;

void printHashes(const std::string& shown, const cli::TrackHashes& h, const std::string& from) {
  std::printf("%s  size %llu  crc32 %s  md5 %s  sha1 %s%s\n", shown.c_str(), static_cast<unsigned long long>(h.size),
              h.crc32.c_str(), h.md5.c_str(), h.sha1.c_str(), from.empty() ? "" : ("  (from " + from + ")").c_str());
}

std::string withoutFolder(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int hash(const std::vector<std::string>& operands, const std::string& datName) {
  // The database first: a broken one is reported before any file is hashed.
  std::vector<cli::DatGame> games;
  if (!datName.empty()) {
    try {
      games = cli::readDat(datName);
    } catch (const Exception& e) {
      showError(e);
      return failure(datName, e.summary());
    }
  }
  std::vector<cli::NamedHashes> hashed;
  // Files a sheet names that are not there: the others are hashed, these reported at the end.
  std::vector<std::pair<std::string, Exception>> missing;
  int status = 0;
  for (const auto& operandName : operands) {
    if (cli::interrupted) return kInterrupted;
    if (nameEndsWith(operandName, ".chd")) {
      try {
        for (const auto& [shown, h] : cli::hashChdTracks(operandName)) {
          printHashes(shown, h, operandName);
          hashed.push_back(cli::NamedHashes{shown, h});
        }
      } catch (const Exception& e) {
        showError(e);
        status = failure(operandName, e.summary());
      }
      continue;
    }
    std::vector<Exception> notThere;
    const Operand operand = expand(operandName, &notThere);
    if (operand.failed) status = kFailed;
    for (auto& e : notThere) missing.emplace_back(operandName, std::move(e));
    struct ToHash {
      std::string shown;  // the raw file's name, as a database lists it
      std::string read;   // the file read
      bool restored;      // read is a compressed or ECM copy of it
      bool audio = false;  // read is an audio file, hashed as its decoded sectors
    };
    std::vector<ToHash> toHash;
    for (const auto& file : operand.files) {
      if (file.format == kAudioFileFormat) {
        toHash.push_back(ToHash{withoutFolder(cli::rawTrackNameOf(file.path)), file.path, true, true});
        continue;
      }
      const bool ecm = nameEndsWith(file.rawPath, ".ecm");
      toHash.push_back(ToHash{withoutFolder(ecm ? file.rawPath.substr(0, file.rawPath.size() - 4) : file.rawPath),
                              file.path, ecm || !file.format.empty()});
    }
    // A sheet is a file of the disc too, as databases list it.
    if (isSheetName(operandName) && !operand.failed) toHash.push_back(ToHash{withoutFolder(operandName), operandName, false});
    for (const auto& file : toHash) {
      if (cli::interrupted) return kInterrupted;
      try {
        const cli::TrackHashes h = file.audio ? cli::hashAudioTrackFile(file.read) : cli::hashTrackFile(file.read);
        printHashes(file.shown, h, file.restored ? file.read : "");
        hashed.push_back(cli::NamedHashes{file.shown, h});
      } catch (const Exception& e) {
        showError(e);
        status = failure(file.read, e.summary());
      }
    }
  }
  std::fflush(stdout);
  for (const auto& [sheet, e] : missing) {
    showError(e);
    status = failure(sheet, e.summary());
  }
  if (datName.empty() || status != 0) return status;
  const cli::DatCheck check = cli::checkAgainstDat(games, hashed);
  if (check.matches) {
    std::printf("Matches: %s\n", check.game->name.c_str());
    return 0;
  }
  if (!check.game) return failure(datName, "no game of this database matches these files");
  std::fprintf(stderr, "kestrum: no game of %s matches; closest: %s\n", datName.c_str(), check.game->name.c_str());
  for (const auto& problem : check.problems) std::fprintf(stderr, "  %s\n", problem.c_str());
  return kFailed;
}
}  // namespace

int hashCommand(const std::vector<std::string>& files, const std::string& datName) { return hash(files, datName); }

}  // namespace kestrum::cli
