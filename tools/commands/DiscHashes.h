#pragma once
// The files of one disc as hash reads them: each file under the name of the raw file it stands
// for (compressed files, CHD tracks and .ecm images restored, audio files decoded), the sheet
// (one that names audio files as the sheet of the raw tracks), a CloneCD disc's .sub beside
// it; the files the sheet names that are not there; what could not be read.
#include <string>
#include <vector>

#include "RedumpDat.h"
#include "base/Exception.h"

namespace kestrum::cli {

struct HashedFile {
  DiscFileHashes file;
  std::string from;  // the file read, when it is not the raw file itself
};

struct HashedDisc {
  std::string operand;
  std::string playlist;  // the playlist that named it, if any
  std::vector<HashedFile> files;
  std::vector<std::string> missing;  // named by the sheet, not there
  std::vector<std::string> errors;   // "FILE: message" of what could not be read
  DiscVerdict verdict;
};

// Says the error ("kestrum: SUBJECT: ...") and keeps it as one the disc could not be read for.
void addError(HashedDisc& disc, const std::string& subject, const Exception& e);

// Hashes every file of disc.operand, printing each file's line as it is done when printLines;
// false when interrupted.
bool hashDisc(HashedDisc& disc, bool printLines);

}  // namespace kestrum::cli
