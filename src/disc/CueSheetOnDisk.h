#pragma once
// A cue sheet read from disk: its text parsed, then the files it names found and sized, and
// the tracks of each later file moved by the length of the files before it. A sheet of one
// file needs no sizes (its reader sizes it).
#include <cstdint>
#include <string>
#include <vector>

#include "disc/CueParser.h"

namespace kestrum {

class CueSheetOnDisk : public CueParser {
 public:
  // fileBytes: the sizes in bytes of the named files, in sheet order, as the reader that
  // opened them serves them (a compressed file by its restored size); when empty, each file
  // is found beside the sheet and sized there.
  CueSheetOnDisk(const std::string& text, const std::string& name, std::vector<uint64_t> fileBytes = {})
      : CueParser(text, name), knownFileBytes(std::move(fileBytes)) {}
  void parse() override;

 private:
  // Sizes the first count files in sheet order, each file's start following the one before.
  void sizeFiles(size_t count);
  // Size in sectors of the index-th named file; raises when it is missing or not whole sectors.
  uint32_t sectorsOf(size_t index) const;

  std::vector<uint64_t> knownFileBytes;
  std::vector<uint32_t> fileStartFrames;  // of the files sized so far, from the image's first sector
};

}  // namespace kestrum
