#pragma once
// Raw bytes of an image, read by position. An image may be made of several files laid end
// to end (a cue sheet that names one file per track); a read may span two of them. Bytes
// past the image's end read as zeros. readAt may be called on several threads at once.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/CDTime.h"
#include "platform/RegularFile.h"

namespace kestrum {

class ImageFile {
 public:
  struct Part {
    std::string name;
    uint64_t start = 0;  // position of the part's first byte in the whole image
    uint64_t size = 0;
  };
  // Why open failed: a main message and a detail line.
  struct Failure {
    std::string message;
    std::string detail;
  };

  ImageFile() = default;
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  // Opens the files in order; false (nothing kept open) when one cannot be opened, is not a
  // regular file, or the image is larger than disc times address (one file or all together).
  // failure then says which file and why.
  bool open(const std::vector<std::string>& names, Failure* failure = nullptr);
  void close();

  // Why a read stopped inside the image: the file it stopped in and the reason (the system's
  // text for a failed read, or where the file now ends when it shrank since it was opened).
  struct ReadFault {
    bool occurred = false;
    std::string fileName;
    std::string reason;
  };

  // Reads count bytes at position into out and returns how many of them, from position on,
  // came from the files in one run; every byte of out after the run is zero. The run ends at
  // the image's end, which is expected (a window may reach past it), or earlier where a file
  // fails or holds less than when it was opened: then *fault, when given, says why.
  [[nodiscard]] size_t readAt(uint64_t position, uint8_t* out, size_t count, ReadFault* fault = nullptr);

  uint64_t size() const { return size_; }
  const std::vector<Part>& parts() const { return parts_; }
  // How many reads reached the files (for tests and diagnostics).
  uint64_t readCount() const { return readCount_.load(std::memory_order_relaxed); }
  // The bytes those reads returned.
  uint64_t bytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }

 private:
  std::vector<Part> parts_;
  std::vector<RegularFile> files_;  // one per part
  uint64_t size_ = 0;
  std::atomic<uint64_t> readCount_{0};  // readAt may run on a decode-ahead worker too
  std::atomic<uint64_t> bytesRead_{0};
};

}  // namespace kestrum
