#include "image/OutputFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Exception.h"
#include "platform/TemporaryFiles.h"

namespace kestrum {

OutputFile::OutputFile(std::string finalName) : finalName_(std::move(finalName)) {
  if (finalName_.empty() || finalName_.back() == '/') throwError(site::toolCannotCreate, "Cannot create file: " + finalName_);
  // What a run that was killed left behind: no process holds its lock any more.
  removeStaleTemporaries(finalName_);
  fd_ = createLockedTemporary(finalName_, tempName_);
  if (fd_ < 0) throwError(site::toolCannotOpenTemporary, "Cannot create file: " + finalName_, std::strerror(errno));
  buffer_.reserve(kBufferSize);
}

void OutputFile::write(const uint8_t* bytes, size_t count) {
  if (buffer_.size() + count > kBufferSize) flush();
  if (count >= kBufferSize) {
    writeOut(bytes, count);
  } else {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
  }
  position_ += count;
}

void OutputFile::commit() {
  flush();
  // A full disk may only show when the data reach it.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    throwError(site::toolCannotWrite, "Cannot write file: " + finalName_, std::strerror(errno));
  }
  // Renamed while still open, so its lock keeps other runs from taking it for stale.
  if (::rename(tempName_.c_str(), finalName_.c_str()) != 0) {
    throwError(site::toolCannotRename, "Cannot create file: " + finalName_, std::strerror(errno));
  }
  tempName_.clear();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throwError(site::toolCannotClose, "Cannot write file: " + finalName_, std::strerror(errno));
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempName_.empty()) ::unlink(tempName_.c_str());
  tempName_.clear();
}

void OutputFile::flush() {
  writeOut(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void OutputFile::writeOut(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd_, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throwError(site::toolWriteFailed, "Cannot write file: " + finalName_, std::strerror(errno));
    if (n == 0) throwError(site::toolWriteFailed, "Cannot write file: " + finalName_, "nothing written");
    bytes += n;
    count -= static_cast<size_t>(n);
  }
}

}  // namespace kestrum
