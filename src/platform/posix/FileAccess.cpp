/*
 * Wraps POSIX file calls and keeps no state of its own: the descriptor from an opening call is
 * passed to the others and ends in closeFile. Reads and writves start again when a signal
 * interrupts them, but may still move fewer bytes than asked. lastError reads errno, so it has to
 * come before any other call that could change it.
 */
#include "platform/FileAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestrum::files {

int openForReading(const std::string& name) { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC); }

bool regularFileSize(int fd, uint64_t& size) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

// The offset travels with the call, so the descriptor's own position is neither used nor moved.
long long readAt(int fd, void* out, size_t count, uint64_t offset) {
  for (;;) {
    const ssize_t n = ::pread(fd, out, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long long readSome(int fd, void* out, size_t count) {
  for (;;) {
    const ssize_t n = ::read(fd, out, count);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long long writeSome(int fd, const void* bytes, size_t count) {
  for (;;) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

std::string lastError() { return std::strerror(errno); }

bool closeFile(int fd) { return fd < 0 || ::close(fd) == 0; }

int createTemporaryBeside(const std::string& finalName, std::string& tempName) {
  std::string pattern = finalName + ".kestrum-XXXXXX";
  // mkostemp writes the chosen characters over the six X's in place, so tempName is taken from
  // pattern afterwards, and only on success.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  tempName = pattern;
  // mkostemp makes the file private; give it the mode a newly created file would get.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  return fd;
}

// EINVAL and EROFS mean this descriptor does not support syncing, which counts as success; other
// errors, such as a failed disk write, do not.
bool syncToDisk(int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS; }

bool replaceFile(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool removeFile(const std::string& name) { return ::unlink(name.c_str()) == 0; }

bool isRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> namesInFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

}  // namespace kestrum::files
