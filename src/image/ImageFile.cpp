#include "image/ImageFile.h"

#include <algorithm>
#include <cstring>

namespace kestrum {

namespace {

// A read that met the end of a file inside the image: the file shrank since it was opened, as
// a rule; say by how much when the system can tell.
std::string shortReadReason(const RegularFile& file, const ImageFile::Part& part, uint64_t offset, size_t got) {
  uint64_t now = 0;
  if (file.sizeNow(now) && now < part.size) {
    return "the file holds " + std::to_string(now) + " bytes now, " + std::to_string(part.size) +
           " when it was opened";
  }
  return "a read at byte " + std::to_string(offset) + " ended after " + std::to_string(got) + " bytes, though the file holds " +
         std::to_string(part.size) + " bytes";
}

}  // namespace

ImageFile::~ImageFile() { close(); }

bool ImageFile::open(const std::vector<std::string>& names, Failure* failure) {
  close();
  const auto fail = [&](std::string message, std::string detail) {
    if (failure) *failure = Failure{std::move(message), std::move(detail)};
    close();
    return false;
  };
  const std::string limit = "disc times address at most " + std::to_string(kMaxImageBytes) + " bytes (255:59:74)";
  for (const auto& name : names) {
    RegularFile file;
    if (!file.open(name)) return fail("Cannot open file: " + name, file.error());
    if (file.size() > kMaxImageBytes) {
      return fail("Image too large: " + name, "it holds " + std::to_string(file.size()) + " bytes; " + limit);
    }
    if (size_ + file.size() > kMaxImageBytes) {
      return fail("Image too large: " + names.front(),
                  "its " + std::to_string(names.size()) + " files hold more than " + std::to_string(kMaxImageBytes) +
                      " bytes together (" + name + " reaches past it); " + limit);
    }
    parts_.push_back(Part{name, size_, file.size()});
    size_ += file.size();
    files_.push_back(std::move(file));
  }
  return true;
}

void ImageFile::close() {
  files_.clear();
  parts_.clear();
  size_ = 0;
}

size_t ImageFile::readAt(uint64_t position, uint8_t* out, size_t count, ReadFault* fault) {
  // The parts lie back to back from 0 to size_, so the files cover one stretch of the request.
  size_t run = 0;
  const uint64_t end = position + count;
  for (size_t i = 0; i < parts_.size(); ++i) {
    const Part& part = parts_[i];
    const uint64_t partEnd = part.start + part.size;
    if (partEnd <= position || part.start >= end) continue;
    const uint64_t from = std::max(position, part.start);
    const uint64_t to = std::min(end, partEnd);
    const size_t wanted = static_cast<size_t>(to - from);
    readCount_.fetch_add(1, std::memory_order_relaxed);
    std::string error;
    const int64_t n = files_[i].readAt(from - part.start, out + (from - position), wanted, &error);
    if (n > 0) bytesRead_.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
    // Bytes read from a file that changed since it was opened (rewritten, cut, grown) may be
    // another disc's: checked once per read of the file (one call to the system), after it.
    RegularFile::Stamp now;
    const std::string changed =
        n >= 0 && files_[i].stampNow(now) ? howFileChanged(files_[i].stamp(), now) : std::string();
    if (n == static_cast<int64_t>(wanted) && changed.empty()) {
      run += wanted;
      continue;
    }
    if (n >= 0) noteReadFailure();
    // A read error, or a file that shrank since it was opened: the run ends with the bytes read
    // before the fault, and everything after them reads as zeros, never as what out held.
    const size_t got = n > 0 && changed.empty() ? static_cast<size_t>(n) : 0;
    std::memset(out + (from - position) + got, 0, count - static_cast<size_t>(from - position) - got);
    if (fault) {
      fault->occurred = true;
      fault->fileName = part.name;
      fault->reason = n < 0 ? error : !changed.empty() ? changed : shortReadReason(files_[i], part, from - part.start, got);
    }
    return run + got;
  }
  if (end > size_) {
    const uint64_t zeroFrom = std::max(position, size_);
    std::memset(out + (zeroFrom - position), 0, static_cast<size_t>(end - zeroFrom));
  }
  return run;
}

}  // namespace kestrum
