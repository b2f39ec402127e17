#include "image/ImageFile.h"

#include <algorithm>
#include <cstring>

#include "platform/FileAccess.h"

namespace kestrum {

ImageFile::~ImageFile() { close(); }

bool ImageFile::open(const std::vector<std::string>& names, std::string* failedName) {
  close();
  for (const auto& name : names) {
    const int fd = files::openForReading(name);
    uint64_t size = 0;
    if (fd < 0 || !files::regularFileSize(fd, size)) {
      files::closeFile(fd);
      if (failedName) *failedName = name;
      close();
      return false;
    }
    parts_.push_back(Part{name, size_, size, fd});
    size_ += size;
  }
  return true;
}

void ImageFile::close() {
  for (auto& part : parts_) {
    files::closeFile(part.fd);
  }
  parts_.clear();
  size_ = 0;
}

size_t ImageFile::readAt(uint64_t position, uint8_t* out, size_t count) {
  // The parts lie back to back from 0 to size_, so the files cover one stretch of the request.
  size_t delivered = 0;
  const uint64_t end = position + count;
  for (const auto& part : parts_) {
    const uint64_t partEnd = part.start + part.size;
    if (partEnd <= position || part.start >= end) continue;
    const uint64_t from = std::max(position, part.start);
    const uint64_t to = std::min(end, partEnd);
    uint8_t* target = out + (from - position);
    uint64_t offset = from - part.start;
    size_t remaining = static_cast<size_t>(to - from);
    readCount_.fetch_add(1, std::memory_order_relaxed);
    while (remaining > 0) {
      const long long n = files::readAt(part.fd, target, remaining, offset);
      if (n <= 0) {
        std::memset(target, 0, remaining);  // a file that shrank since it was opened
        break;
      }
      target += n;
      offset += static_cast<uint64_t>(n);
      remaining -= static_cast<size_t>(n);
      delivered += static_cast<size_t>(n);
    }
  }
  if (end > size_) {
    const uint64_t zeroFrom = std::max(position, size_);
    std::memset(out + (zeroFrom - position), 0, static_cast<size_t>(end - zeroFrom));
  }
  return delivered;
}

}  // namespace kestrum
