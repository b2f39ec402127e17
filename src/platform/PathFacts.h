#pragma once
// What a name on disk is, told by the system rather than by its spelling: the identity of the
// file it reaches (so ./Game.chd, ../dir/Game.chd and a symbolic link to it are one file),
// whether it is a folder; and moving a finished file over another in one step.
#include <cstdint>
#include <optional>
#include <string>

namespace kestrum {

// The device and file number of a file (POSIX st_dev and st_ino; on Windows the volume serial
// number and the file ID). Two names reach the same file exactly when their identities are equal.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity& other) const { return device == other.device && file == other.file; }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
  bool operator<(const FileIdentity& other) const {
    return device != other.device ? device < other.device : file < other.file;
  }
};

// The identity of what name reaches (a file or a folder, symbolic links followed); none when
// nothing is there.
std::optional<FileIdentity> fileIdentityOf(const std::string& name);

// Both names reach one file that is there.
bool sameFile(const std::string& a, const std::string& b);

// A folder has this name (symbolic links followed).
bool isFolder(const std::string& name);

// Makes the folder (its parent must be there); false with the reason in error.
bool makeFolder(const std::string& name, std::string& error);

// Renames from over to, replacing a file of that name in one step; false with the reason in error.
bool replaceFile(const std::string& from, const std::string& to, std::string& error);

}  // namespace kestrum
