#pragma once
// The file seam. Every file of an image (data, sheets, index, companions) is read through
// RegularFile; outputs are written through TemporaryFile (TemporaryFiles.h). posix/ and
// win32/ implement both; file names are in the system's code page, as hosts pass them.
//
// A RegularFile is a regular file opened for reading. Opening never waits: a FIFO or pipe,
// a device, a socket or a folder is refused with the reason, so that no later read can
// block the caller. Sizes and offsets are 64-bit on every system.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrum {

class RegularFile {
 public:
  RegularFile() = default;
  ~RegularFile();
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // False when name cannot be opened or is not a regular file; error() then says why.
  bool open(const std::string& name);
  void close();
  bool isOpen() const { return handle_ != kNoHandle; }
  // Why the last open failed, in words: the system's reason ("Permission denied",
  // "No such file or directory") or "is a folder", "is a FIFO, not a regular file", ...
  const std::string& error() const { return error_; }
  // The last open failed because nothing has that name.
  bool missing() const { return missing_; }
  // The size when opened.
  uint64_t size() const { return size_; }
  // The size now (another program may have shrunk the file since it was opened); false when
  // the system cannot tell.
  bool sizeNow(uint64_t& size) const;
  // Reads up to count bytes at offset: the number read (fewer at the end of the file), or
  // -1 on a read error, the system's reason then in *error when given. Changes nothing in the
  // object: several threads may read one file at once (no file position is shared), and fail
  // at once.
  int64_t readAt(uint64_t offset, void* out, size_t count, std::string* error = nullptr) const;

  // What tells whether the file changed: which file it is (device and inode, or volume and
  // file index), its size and its last modification, as the system keeps them.
  struct Stamp {
    uint64_t volume = 0;
    uint64_t index = 0;
    uint64_t size = 0;
    int64_t modified = 0;
    bool operator==(const Stamp& o) const {
      return volume == o.volume && index == o.index && size == o.size && modified == o.modified;
    }
    bool operator!=(const Stamp& o) const { return !(*this == o); }
  };
  // The stamp when opened.
  const Stamp& stamp() const { return stamp_; }
  // The stamp now (one call to the system); false when the system cannot tell.
  bool stampNow(Stamp& now) const;

 private:
  // The system error number a read of count bytes at offset meets by injectReadFault, or 0.
  int injectedReadError(uint64_t offset, size_t count) const;

  // A descriptor (POSIX) or a HANDLE (Windows, whose INVALID_HANDLE_VALUE is -1 too).
  static constexpr intptr_t kNoHandle = -1;
  intptr_t handle_ = kNoHandle;
  uint64_t size_ = 0;
  Stamp stamp_;
  bool missing_ = false;
  std::string error_;
  std::string name_;  // as given to open
};

// How the file of stamp `now` differs from the one opened with stamp `then`, in words ("the
// file holds N bytes now, M when it was opened", "the file was modified since it was opened",
// "another file has taken its name since it was opened"); empty when they are the same.
std::string howFileChanged(const RegularFile::Stamp& then, const RegularFile::Stamp& now);

// Reads that failed on this thread so far: an error from the system (RegularFile::readAt
// counts them), or a file found cut short or changed (its reader counts them). The drive
// tells a run lost to the disk, worth reading again at once, from one damaged in its bytes.
uint64_t readFailuresOnThisThread();
void noteReadFailure();

// Makes reads fail as a failing disk would, for tests: from now on every read of a file opened
// under this name that reaches byte `from` or later fails with the system error number given
// (an errno value on POSIX, a GetLastError code on Windows) and the system's text for it.
// One fault at a time; clearReadFault ends it.
void injectReadFault(const std::string& name, uint64_t from, int systemError);
void clearReadFault();

// Why name cannot be opened as a RegularFile, in the words of error(); empty when it can.
std::string whyCannotOpen(const std::string& name);
// Something has this name (a file of any kind or a folder); nothing is opened.
bool pathExists(const std::string& name);
// A regular file has this name (not a folder, device or pipe); nothing is opened.
bool isRegularFile(const std::string& name);
// The names in a folder ("" is the current folder); empty when it cannot be read.
std::vector<std::string> namesInFolder(const std::string& folder);
// Removes the file of that name; false with the reason in error.
bool removeFile(const std::string& name, std::string& error);

// Reads the whole of a regular file of at most sizeLimit bytes. False with the reason in
// error when it cannot be opened or read, or is larger ("larger than N bytes").
bool readRegularFile(const std::string& name, uint64_t sizeLimit, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace kestrum
