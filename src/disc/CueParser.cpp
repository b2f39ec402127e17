#include "disc/CueParser.h"

#include <cctype>
#include <stdexcept>

#include "base/Exception.h"
#include "platform/RegularFile.h"

namespace kestrum {

namespace {

bool isFile(const std::string& path) { return isRegularFile(path); }

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) slash = path.rfind('\\');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Keywords, file types and track modes are read in any letter case.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> filesIn(const std::string& folder) { return namesInFolder(folder); }

// name in folder, or a file there whose name differs only in letter case.
std::string findInFolder(const std::string& folder, const std::string& name) {
  if (name.empty()) return "";
  if (isFile(folder + name)) return folder + name;
  const std::string wanted = lowered(name);
  for (const auto& candidate : filesIn(folder)) {
    if (lowered(candidate) == wanted && isFile(folder + candidate)) return folder + candidate;
  }
  return "";
}

// The name of a FILE line: between the first and the last double quote, else the second word.
std::string fileLineName(const std::string& line) {
  const size_t first = line.find('"');
  const size_t last = line.rfind('"');
  if (first != std::string::npos && last > first) return line.substr(first + 1, last - first - 1);
  return TrackParser::wordAt(line, 2);
}

std::string fileLineType(const std::string& line) {
  const size_t last = line.rfind('"');
  if (last != std::string::npos && line.find('"') < last) return TrackParser::wordAt(line.substr(last + 1), 1);
  return TrackParser::wordAt(line, 3);
}

}  // namespace

std::string CueParser::locate(const std::string& sheetName, const std::string& fileName) {
  const std::string folder = folderOf(sheetName);
  const bool hasFolder = fileName.find('/') != std::string::npos || fileName.find('\\') != std::string::npos;
  if (hasFolder && isFile(fileName)) return fileName;
  if (hasFolder && fileName.front() != '/' && isFile(folder + fileName)) return folder + fileName;
  if (std::string found = findInFolder(folder, fileName); !found.empty()) return found;
  const size_t backslash = fileName.rfind('\\');
  if (backslash != std::string::npos) return findInFolder(folder, fileName.substr(backslash + 1));
  return "";
}

void CueParser::reportMissingFile(size_t index, const std::vector<std::string>& alsoTried) const {
  Exception e(site::cueFileMissing, "Cannot open file: " + fileNames[index]);
  // Something of that name that is no regular file (a folder, a FIFO): say what it is.
  const std::string& name = fileNames[index];
  const std::string path = name.find_first_of("/\\") == std::string::npos ? folderOf(sheetName) + name : name;
  if (RegularFile probe; pathExists(path) && !probe.open(path)) e.addMessage(probe.error());
  e.addMessage("It is named in the cue sheet " + sheetName);
  if (!alsoTried.empty()) {
    std::string names;
    for (const auto& tried : alsoTried) names += (names.empty() ? "" : ", ") + tried;
    e.addMessage("Also looked for " + names);
  }
  std::vector<std::string> bins;
  for (const auto& candidate : filesIn(folderOf(sheetName))) {
    if (candidate.size() > 4 && lowered(candidate.substr(candidate.size() - 4)) == ".bin") bins.push_back(candidate);
  }
  if (bins.size() == 1) e.addMessage("The only .bin file beside the sheet is " + bins.front());
  throw e;
}

uint32_t CueParser::sectorsOf(size_t index) const {
  std::string path = dataFiles[index];
  uint64_t size = 0;
  if (index < knownFileBytes.size()) {
    size = knownFileBytes[index];
  } else {
    path = locate(sheetName, fileNames[index]);
    if (path.empty()) reportMissingFile(index);
    // A file that cannot be opened counts as empty here; opening the image says why.
    if (RegularFile file; file.open(path)) size = file.size();
  }
  if (size > kMaxImageBytes) {
    throwError(site::sheetFileTooLarge, "Image too large: " + path,
               "it holds " + std::to_string(size) + " bytes; disc times address at most " +
                   std::to_string(kMaxImageBytes) + " bytes (255:59:74)");
  }
  if (size % kSectorSize != 0) {
    throwError(site::cueFileNotWholeSectors, "The file " + path + " is not a whole number of 2352-byte sectors",
               "Named on line " + std::to_string(fileLines[index]) + " of the cue sheet " + sheetName);
  }
  return static_cast<uint32_t>(size / kSectorSize);
}

void CueParser::addFile(const std::string& name, unsigned lineNumber) {
  // A FILE line that repeats the file before it goes on in the same file.
  if (!fileNames.empty() && name == fileNames.back()) return;
  // Positions in a later file count from the end of the files before it.
  if (!fileNames.empty() && !namesOnly) {
    nextFileStartFrame += sectorsOf(fileNames.size() - 1);
    if (uint64_t{nextFileStartFrame} * kSectorSize > kMaxImageBytes) {
      throwError(site::sheetTooLarge, "Image too large: " + sheetName,
                 "the files it names hold more than " + std::to_string(kMaxImageBytes) +
                     " bytes together; disc times address no more (255:59:74)");
    }
  }
  fileNames.push_back(name);
  fileLines.push_back(lineNumber);
  fileStartFrames.push_back(nextFileStartFrame);
  const std::string found = locate(sheetName, name);
  dataFiles.push_back(found.empty() ? name : found);
}

void CueParser::parse() {
  if (!sheetOpen) return;
  bool complete = false;
  Track record;
  unsigned lineNumber = 0;
  const auto refuse = [&](const std::string& what) {
    throwError(site::cueSheetLineRefused, what, "On line " + std::to_string(lineNumber) + " of the cue sheet " + sheetName);
  };
  // The time of a PREGAP or INDEX line; a text too short is an error wherever it stands.
  const auto timeAt = [&](const std::string& line, unsigned n) {
    const std::string text = wordAt(line, n);
    if (text.size() < 6) refuse("Time text \"" + text + "\" is too short: expected mm:ss:ff");
    return parseMSF(text);
  };
  try {
    std::string line;
    if (!readLine(line)) throw std::ios_base::failure("end of file before the first line");
    ++lineNumber;
    complete = true;
    // The first line names the data file, whatever it says.
    const size_t first = line.find('"');
    const size_t last = line.rfind('"');
    if (first == std::string::npos) {
      dataFileName = line;
    } else {
      dataFileName = last > first ? line.substr(first + 1, last - first - 1) : line.substr(first + 1);
    }
    do {
      const std::string word = upper(wordAt(line, 1));
      if (word == "FILE") {
        const std::string type = fileLineType(line);
        if (!type.empty() && upper(type) != "BINARY") refuse("Unsupported file type " + type + ": only BINARY files can be served");
        addFile(fileLineName(line), lineNumber);
        if (fileNames.size() == 1) dataFileName = fileNames.front();
      } else if (word == "TRACK") {
        record.number = static_cast<int32_t>(leadingNumber(wordAt(line, 2)));
        complete = false;
        const std::string mode = upper(wordAt(line, 3));
        record.audio = mode == "AUDIO";
        if (!mode.empty() && mode != "AUDIO" && mode != "MODE1/2352" && mode != "MODE2/2352") {
          refuse("Unsupported track mode " + mode + ": only MODE1/2352, MODE2/2352 and AUDIO tracks can be served");
        }
      } else if (word == "PREGAP") {
        // Sectors the image does not hold: the time is checked, but it moves no track.
        timeAt(line, 2);
      } else if (word == "INDEX") {
        const long index = leadingNumber(wordAt(line, 2));
        const uint32_t fileStart = fileStartFrames.empty() ? 0 : fileStartFrames.back();
        if (index == 0) record.index0 = CDTime::fromFrames(fileStart + kLeadInFrames) + timeAt(line, 3);
        if (index == 1) {
          const CDTime t = timeAt(line, 3);
          record.start = CDTime::fromFrames(fileStart + kLeadInFrames) + t;
          tracks.push_back(record);
          record = Track();
          complete = true;
        }
      }
      if (!readLine(line)) break;
      ++lineNumber;
    } while (true);
    if (!complete) throw std::ios_base::failure("end of file before the INDEX 01 line of the last track");
    if (fileNames.size() > 1 && !namesOnly) sectorsOf(fileNames.size() - 1);
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& error) {
    if (!complete) throwError(site::cueSheetUnreadable, "Error reading cue sheet " + sheetName, error.what());
  }
}

}  // namespace kestrum
