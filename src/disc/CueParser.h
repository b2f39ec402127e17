#pragma once
// Cue sheets. A sheet may name several files; they form one image laid end to end in the
// order the sheet names them, and an INDEX time is a position in the file it stands under.
// Known limits: only raw 2352-byte tracks (MODE1/2352, MODE2/2352, AUDIO) in BINARY files;
// other modes and WAVE files are refused with a message naming the line.
#include <cstdint>
#include <string>
#include <vector>

#include "disc/TrackParser.h"

namespace kestrum {

class CueParser : public TrackParser {
 public:
  explicit CueParser(const std::string& name) : TrackParser(name) {}
  void parse() override;

  // The files the sheet names, found on disk (in sheet order); valid after parse.
  const std::vector<std::string>& getDataFiles() const { return dataFiles; }
  // The files as the sheet names them (in sheet order); valid after parse.
  const std::vector<std::string>& getFileNames() const { return fileNames; }

  // Makes parse read only the names of the files, without finding or sizing them (the track
  // starts are then not meaningful): for the reader, which finds them itself.
  void listFilesOnly() { namesOnly = true; }
  // The sizes in bytes of the named files, in sheet order, as the reader that opened them
  // serves them (a compressed file by its restored size); used instead of the files' own sizes.
  void useFileSizes(std::vector<uint64_t> bytes) { knownFileBytes = std::move(bytes); }

  // Finds a file named in a sheet: as written, in the sheet's folder, then by letter case
  // and by the last component of a Windows path. Empty when nothing matches.
  static std::string locate(const std::string& sheetName, const std::string& fileName);
  // Raises the error for a named file that cannot be found, naming the file and the sheet.
  // alsoTried lists other names looked for (its compressed copies).
  [[noreturn]] void reportMissingFile(size_t index, const std::vector<std::string>& alsoTried = {}) const;

 private:
  void addFile(const std::string& name, unsigned lineNumber);
  // Size in sectors of the index-th named file; raises when it is missing or not whole sectors.
  uint32_t sectorsOf(size_t index) const;

  std::vector<std::string> fileNames;  // as written in the sheet
  std::vector<std::string> dataFiles;  // found on disk (as written when not found)
  std::vector<unsigned> fileLines;
  std::vector<uint32_t> fileStartFrames;
  uint32_t nextFileStartFrame = 0;
  bool namesOnly = false;
  std::vector<uint64_t> knownFileBytes;
};

}  // namespace kestrum
