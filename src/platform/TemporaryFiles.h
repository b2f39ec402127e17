#pragma once
// Temporary files written beside an output and renamed over it when complete (the writing
// half of the file seam of RegularFile.h). Their names are the output's name + ".kestrum-"
// + six characters, and the process writing one holds a lock on it for as long as it is
// open: the system releases the lock when the process ends in any way, so a temporary that
// nobody holds locked is left over from a run that was killed, and can go. On POSIX systems
// the lock is an flock; on Windows the file is open without sharing its deletion.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrum {

// The marker between an output's name and the six characters of its temporary.
constexpr const char* kTemporaryMarker = ".kestrum-";
// The number of characters after it.
constexpr size_t kTemporaryRandomLength = 6;

// A new temporary for an output, open for writing and locked. Every operation answers false
// with the reason in error() when it fails; destroying it unfinished removes it.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() { discard(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates and locks a new temporary for finalName, with the permissions a newly created
  // file gets.
  bool create(const std::string& finalName);
  // Writes all count bytes at the end of what was written.
  bool write(const void* bytes, size_t count);
  // Writes count bytes over what was written at offset (a header completed last); the next
  // write still goes to the end.
  bool overwrite(uint64_t offset, const void* bytes, size_t count);
  // Everything written reaches the disk (a full disk may only show here).
  bool syncToDisk();
  // Renames the temporary over finalName, replacing a file of that name in one step, while
  // it is still open, so that its lock keeps other runs from taking it for stale.
  bool renameToFinal();
  // Closes it; after renameToFinal the output is complete.
  bool close();
  // Closes it and removes it, unless it was renamed already.
  void discard();

  const std::string& name() const { return name_; }
  const std::string& error() const { return error_; }

 private:
  // A descriptor (POSIX) or a HANDLE (Windows), -1 when none.
  intptr_t handle_ = -1;
  std::string finalName_;
  std::string name_;  // empty once renamed
  std::string error_;
};

// Removes every temporary of finalName that no process holds locked; returns how many.
size_t removeStaleTemporaries(const std::string& finalName);
// name looks like a temporary of some output.
bool isTemporaryName(const std::string& name);

}  // namespace kestrum
