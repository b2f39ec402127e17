#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kestrum {

namespace {

// Why a file of this kind cannot be read as an image; empty for a regular file.
std::string kindFault(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISFIFO(mode)) return "is a FIFO (named pipe), not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  return "is not a regular file";
}

// The system's text for an error number, from the thread-safe strerror_r: the GNU one returns
// the text, the POSIX one fills the buffer and returns 0.
[[maybe_unused]] std::string reasonFrom(const char* text, const char*) { return text; }
[[maybe_unused]] std::string reasonFrom(int result, const char* buffer) {
  return result == 0 ? buffer : "unknown error";
}

std::string systemReason(int number) {
  char buffer[256] = "";
  return reasonFrom(strerror_r(number, buffer, sizeof buffer), buffer);
}

}  // namespace

RegularFile::~RegularFile() { close(); }

RegularFile::RegularFile(RegularFile&& other) noexcept { *this = std::move(other); }

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
    size_ = other.size_;
    missing_ = other.missing_;
    error_ = std::move(other.error_);
  }
  return *this;
}

bool RegularFile::open(const std::string& name) {
  close();
  missing_ = false;
  error_.clear();
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. It has no
  // effect on reads of a regular file, the only kind kept open.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    missing_ = errno == ENOENT || errno == ENOTDIR;
    error_ = systemReason(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error_ = systemReason(errno);
    ::close(fd);
    return false;
  }
  error_ = kindFault(info.st_mode);
  if (!error_.empty()) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  size_ = static_cast<uint64_t>(info.st_size);
  return true;
}

void RegularFile::close() {
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
  size_ = 0;
}

int64_t RegularFile::readAt(uint64_t offset, void* out, size_t count, std::string* error) const {
  auto* target = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(handle_, target + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error) *error = systemReason(errno);
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool pathExists(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0;
}

bool readRegularFile(const std::string& name, uint64_t sizeLimit, std::vector<uint8_t>& bytes, std::string& error) {
  RegularFile file;
  if (!file.open(name)) {
    error = file.error();
    return false;
  }
  if (file.size() > sizeLimit) {
    error = "larger than " + std::to_string(sizeLimit) + " bytes";
    return false;
  }
  bytes.resize(static_cast<size_t>(file.size()));
  const int64_t n = file.readAt(0, bytes.data(), bytes.size(), &error);
  if (n < 0) return false;
  bytes.resize(static_cast<size_t>(n));  // a file that shrank while being read keeps what was read
  return true;
}

}  // namespace kestrum
