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
  std::string playlist;  // the playlist that named it (or the PBP that holds it), if any
  std::size_t disc = 0;  // the disc of a PBP, from 0
  std::vector<HashedFile> files;
  std::vector<std::string> missing;  // named by the sheet, not there
  std::vector<std::string> errors;   // "FILE: message" of what could not be read
  DiscVerdict verdict;
  // What is said of it, in order, once it is done: (true, "kestrum: ...") for standard
  // error, (false, a file's line) for standard output.
  std::vector<std::pair<bool, std::string>> lines;
};

// Keeps the error as one the disc could not be read for, and its line ("kestrum: SUBJECT: ...").
void addError(HashedDisc& disc, const std::string& subject, const Exception& e);

// Hashes every file of disc.operand, with a line for each file when fileLines; nothing is
// printed (sayLines does); false when interrupted. decoders: threads that decode each compressed
// file or CHD ahead of the hashing (0: none).
bool hashDisc(HashedDisc& disc, bool fileLines, unsigned decoders = 0);

// Prints the disc's lines, each on its stream.
void sayLines(const HashedDisc& disc);

}  // namespace kestrum::cli
