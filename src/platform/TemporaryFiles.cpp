#include "platform/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kestrum {

namespace {

constexpr size_t kRandomLength = 6;

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file at name is still the one open as fd.
bool stillNamed(int fd, const std::string& name) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(name.c_str(), &named) == 0 && sameFile(open, named);
}

}  // namespace

bool isTemporaryName(const std::string& name) {
  const size_t at = name.rfind(kTemporaryMarker);
  return at != std::string::npos && at > 0 && name.size() == at + std::strlen(kTemporaryMarker) + kRandomLength;
}

int createLockedTemporary(const std::string& finalName, std::string& temporaryName) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string pattern = finalName + kTemporaryMarker + std::string(kRandomLength, 'X');
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // Another run cleaning up may have taken the new file's lock, or removed it, before
    // this one locked it: then start again under a new name.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, pattern)) {
      // mkostemp makes the file private; give it the mode a newly created file would get.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd, 0666 & ~mask);
      temporaryName = pattern;
      return fd;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

size_t removeStaleTemporaries(const std::string& finalName) {
  const size_t slash = finalName.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : finalName.substr(0, slash + 1);
  const std::string prefix = (slash == std::string::npos ? finalName : finalName.substr(slash + 1)) + kTemporaryMarker;
  std::vector<std::string> candidates;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() == prefix.size() + kRandomLength && name.compare(0, prefix.size(), prefix) == 0) {
        candidates.push_back(slash == std::string::npos ? name : folder + name);
      }
    }
    ::closedir(dir);
  }
  size_t removed = 0;
  for (const auto& name : candidates) {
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
