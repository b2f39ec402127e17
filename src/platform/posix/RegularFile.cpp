/*
 * Reads regular files at explicit offsets through a descriptor kept only once its kind is known.
 * open looks at the object behind the new descriptor, then records its size, stamp and name;
 * readAt, sizeNow and stampNow use that descriptor until close. The free functions at the end work
 * on names and keep nothing open.
 */
#include "platform/RegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrum {

namespace {

// The system's text for an error number, from the thread-safe strerror_r: the GNU one returns
// the text, the POSIX one fills the buffer and returns 0.
[[maybe_unused]] std::string reasonFrom(const char* text, const char*) { return text; }
// The return type of strerror_r selects the overload at compile time, which leaves the other one
// uncalled.
[[maybe_unused]] std::string reasonFrom(int result, const char* buffer) {
  return result == 0 ? buffer : "unknown error";
}

RegularFile::Stamp stampOf(const struct stat& info) {
  RegularFile::Stamp stamp;
  stamp.volume = static_cast<uint64_t>(info.st_dev);
  stamp.index = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<uint64_t>(info.st_size);
  // Whole seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005, so two changes
  // within one second can still differ.
  stamp.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return stamp;
}

std::string systemReason(int number) {
  char buffer[256] = "";
  return reasonFrom(strerror_r(number, buffer, sizeof buffer), buffer);
}

// Why a file of this kind cannot be read as an image; empty for a regular file.
std::string kindFault(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISFIFO(mode)) return "is a FIFO (named pipe), not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  return "is not a regular file";
}

}  // namespace

bool RegularFile::open(const std::string& name) {
  // The earlier file goes first, so a failed open leaves the object closed and not on its old
  // file.
  close();
  missing_ = false;
  error_.clear();
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. It has no
  // effect on reads of a regular file, the only kind kept open.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // ENOTDIR is missing too: when a is a plain file, nothing can be called a/b.
    missing_ = errno == ENOENT || errno == ENOTDIR;
    error_ = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error_ = std::strerror(errno);
    ::close(fd);
    return false;
  }
  // Judged by the descriptor, not the name, so a name that changes hands after ::open cannot alter
  // the answer.
  error_ = kindFault(info.st_mode);
  if (!error_.empty()) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  size_ = static_cast<uint64_t>(info.st_size);
  stamp_ = stampOf(info);
  name_ = name;
  return true;
}

void RegularFile::close() {
  if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
  handle_ = kNoHandle;
  size_ = 0;
  name_.clear();
}

// Returns the bytes read, fewer than count only when the file ends first, or -1 on an error even
// if earlier pieces arrived. pread takes its own position, so calls do not disturb each other's
// offset.
int64_t RegularFile::readAt(uint64_t offset, void* out, size_t count, std::string* error) const {
  // A nonzero number takes the path of a real failure before the file is touched.
  if (const int injected = injectedReadError(offset, count)) {
    noteReadFailure();
    if (error) *error = systemReason(injected);
    return -1;
  }
  auto* target = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(static_cast<int>(handle_), target + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      noteReadFailure();
      if (error) *error = systemReason(errno);
      return -1;
    }
    // End of the file: asking for 2048 bytes with 500 left returns 500 and is no error.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

// Asks the system again, so growth since open shows here while size_ keeps its old value.
bool RegularFile::sizeNow(uint64_t& size) const {
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool RegularFile::stampNow(Stamp& now) const {
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0) return false;
  now = stampOf(info);
  return true;
}

bool pathExists(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0;
}

bool isRegularFile(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> namesInFolder(const std::string& folder) {
  std::vector<std::string> names;
  // An empty name means the current folder. Entries are not filtered or sorted, and a folder that
  // cannot be opened gives an empty list.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

bool removeFile(const std::string& name, std::string& error) {
  if (::unlink(name.c_str()) == 0) return true;
  error = std::strerror(errno);
  return false;
}

}  // namespace kestrum
