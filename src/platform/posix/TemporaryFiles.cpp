/*
 * Writes a file under a temporary name beside its final one, and clears away such files left by
 * runs that ended early. create makes and locks the file, write and overwrite fill it, syncToDisk
 * flushes it and renameToFinal moves it into place; discard closes it and unlinks it if it was not
 * renamed. The lock lasts as long as the descriptor stays open, which is how
 * removeStaleTemporaries tells a file in use from an abandoned one.
 */
#include "platform/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/OpenTemporaries.h"

namespace kestrum {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file at name is still the one open as fd.
bool stillNamed(int fd, const std::string& name) {
  // lstat does not follow links, so a symbolic link now at that name does not pass for the file.
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(name.c_str(), &named) == 0 && sameFile(open, named);
}

}  // namespace

bool TemporaryFile::create(const std::string& finalName) {
  discard();
  finalName_ = finalName;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The temporary lies in the final file's folder because rename cannot cross file systems.
    // mkostemp writes the name it chose back into pattern.
    std::string pattern = finalName + kTemporaryMarker + std::string(kTemporaryRandomLength, 'X');
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
      error_ = std::strerror(errno);
      return false;
    }
    // Another run cleaning up may have taken the new file's lock, or removed it, before
    // this one locked it: then start again under a new name.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, pattern)) {
      // mkostemp makes the file private; give it the mode a newly created file would get.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd, 0666 & ~mask);
      handle_ = fd;
      name_ = pattern;
      noteTemporaryOpen(name_);
      return true;
    }
    ::close(fd);
  }
  // No failed call describes running out of attempts, so the text for EEXIST is used.
  error_ = std::strerror(EEXIST);
  return false;
}

// The system may take fewer bytes than offered: if 4096 of 10000 are taken, the next turn offers
// the remaining 5904.
bool TemporaryFile::write(const void* bytes, size_t count) {
  const auto* from = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    const ssize_t n = ::write(static_cast<int>(handle_), from, count);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure as well; otherwise the loop might never end.
    if (n <= 0) {
      error_ = n < 0 ? std::strerror(errno) : "nothing written";
      return false;
    }
    from += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// pwrite leaves the file position alone, so after an earlier part is patched, write carries on
// where it stopped.
bool TemporaryFile::overwrite(uint64_t offset, const void* bytes, size_t count) {
  const auto* from = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    const ssize_t n = ::pwrite(static_cast<int>(handle_), from, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? std::strerror(errno) : "nothing written";
      return false;
    }
    from += n;
    offset += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool TemporaryFile::syncToDisk() {
  // EINVAL and EROFS say that this file does not support syncing, which is accepted; an error such
  // as EIO is a real failure.
  if (::fsync(static_cast<int>(handle_)) == 0 || errno == EINVAL || errno == EROFS) return true;
  error_ = std::strerror(errno);
  return false;
}

bool TemporaryFile::renameToFinal() {
  // On failure name_ stays set, so discard can still remove the temporary.
  if (::rename(name_.c_str(), finalName_.c_str()) != 0) {
    error_ = std::strerror(errno);
    return false;
  }
  noteTemporaryGone(name_);
  // With the name empty, a later discard closes the descriptor but unlinks nothing.
  name_.clear();
  return true;
}

bool TemporaryFile::close() {
  if (handle_ == -1) return true;
  const int fd = static_cast<int>(handle_);
  // Forgotten before the result is known: a descriptor must not be closed twice, since its number
  // may by then belong to another file.
  handle_ = -1;
  if (::close(fd) == 0) return true;
  error_ = std::strerror(errno);
  return false;
}

void TemporaryFile::discard() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
  handle_ = -1;
  if (!name_.empty()) {
    ::unlink(name_.c_str());
    noteTemporaryGone(name_);
  }
  name_.clear();
}

// Names are collected first and removed after the folder is closed, so it does not change while
// being listed.
size_t removeStaleTemporaries(const std::string& finalName) {
  const size_t slash = finalName.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : finalName.substr(0, slash + 1);
  const std::string prefix = (slash == std::string::npos ? finalName : finalName.substr(slash + 1)) + kTemporaryMarker;
  std::vector<std::string> candidates;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      // The length must fit as well as the prefix, so a longer name that merely starts alike is
      // left alone.
      if (name.size() == prefix.size() + kTemporaryRandomLength && name.compare(0, prefix.size(), prefix) == 0) {
        candidates.push_back(slash == std::string::npos ? name : folder + name);
      }
    }
    ::closedir(dir);
  }
  size_t removed = 0;
  for (const auto& name : candidates) {
    // O_NOFOLLOW refuses symbolic links, and O_NONBLOCK keeps a FIFO of that name from stalling
    // the clean-up.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) continue;
    struct stat info {};
    // Only a regular file whose lock nobody holds, and that still has that name.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        stillNamed(fd, name) && ::unlink(name.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace kestrum
