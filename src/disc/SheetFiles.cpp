/*
 * Turns names written in or derived from a sheet into paths that exist on disk, and reads the
 * sheet's text. Lookups answer with an empty string when nothing fits and leave the decision to
 * the caller. The search for a named file goes from the spelling as written to looser matches, so
 * a precise name wins over a similar one.
 */
#include "disc/SheetFiles.h"

#include <cctype>

#include "base/Exception.h"
#include "platform/RegularFile.h"

namespace kestrum {

namespace {

bool isFile(const std::string& path) { return isRegularFile(path); }

// The separator stays on the result, so a name can be appended directly: "rips/game.cue" gives
// "rips/". Without a separator the result is empty and the joined path is just the name.
std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) slash = path.rfind('\\');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> filesIn(const std::string& folder) { return namesInFolder(folder); }

// name in folder, or a file there whose name differs only in letter case.
std::string findInFolder(const std::string& folder, const std::string& name) {
  if (name.empty()) return "";
  if (isFile(folder + name)) return folder + name;
  // Reached when the exact spelling is not there; of several names that differ in case, the first
  // one listed wins.
  const std::string wanted = lowered(name);
  for (const auto& candidate : filesIn(folder)) {
    if (lowered(candidate) == wanted && isFile(folder + candidate)) return folder + candidate;
  }
  return "";
}

}  // namespace

std::optional<std::string> readSheetText(const std::string& sheetName) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!readRegularFile(sheetName, kMaxSheetBytes, bytes, error)) {
    // Asked after the failed read, to tell an absent sheet, which is no error here, from one that
    // exists but cannot be used.
    if (!pathExists(sheetName)) return std::nullopt;
    throwError(site::sheetUnreadable, "Cannot open file: " + sheetName, error);
  }
  return std::string(bytes.begin(), bytes.end());
}

std::string findControlFile(const std::string& baseName) {
  if (pathExists(baseName + ".ccd")) return baseName + ".ccd";
  if (pathExists(baseName + ".CCD")) return baseName + ".CCD";
  return "";
}

std::string findCueSheet(const std::string& baseName) { return pathExists(baseName + ".cue") ? baseName + ".cue" : ""; }

std::string locateSheetFile(const std::string& sheetName, const std::string& fileName) {
  const std::string folder = folderOf(sheetName);
  const bool hasFolder = fileName.find('/') != std::string::npos || fileName.find('\\') != std::string::npos;
  if (hasFolder && isFile(fileName)) return fileName;
  // A name with a separator has at least one character, so front() is valid here.
  if (hasFolder && fileName.front() != '/' && isFile(folder + fileName)) return folder + fileName;
  if (std::string found = findInFolder(folder, fileName); !found.empty()) return found;
  // A path from another machine, such as "D:\rips\GAME.BIN", is cut to "GAME.BIN" and looked up
  // beside the sheet.
  const size_t backslash = fileName.rfind('\\');
  if (backslash != std::string::npos) return findInFolder(folder, fileName.substr(backslash + 1));
  return "";
}

Exception missingSheetFileError(const std::string& sheetName, const std::string& fileName,
                                const std::vector<std::string>& alsoTried) {
  Exception e(site::cueFileMissing, "Cannot open file: " + fileName);
  // The system's reason: nothing of that name, or something that is no regular file (a
  // folder, a FIFO).
  const std::string path = fileName.find_first_of("/\\") == std::string::npos ? folderOf(sheetName) + fileName : fileName;
  if (const std::string reason = whyCannotOpen(path); !reason.empty()) e.addMessage(reason);
  e.addMessage("It is named in the cue sheet " + sheetName);
  if (!alsoTried.empty()) {
    std::string names;
    for (const auto& tried : alsoTried) names += (names.empty() ? "" : ", ") + tried;
    e.addMessage("Also looked for " + names);
  }
  std::vector<std::string> bins;
  for (const auto& candidate : filesIn(folderOf(sheetName))) {
    // The size test keeps the subtraction from wrapping and passes over a file called just ".bin".
    if (candidate.size() > 4 && lowered(candidate.substr(candidate.size() - 4)) == ".bin") bins.push_back(candidate);
  }
  if (bins.size() == 1) e.addMessage("The only .bin file beside the sheet is " + bins.front());
  return e;
}

void reportMissingSheetFile(const std::string& sheetName, const std::string& fileName,
                            const std::vector<std::string>& alsoTried) {
  throw missingSheetFileError(sheetName, fileName, alsoTried);
}

}  // namespace kestrum
