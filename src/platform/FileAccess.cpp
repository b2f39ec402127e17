/*
 * Measures a named file through a short-lived descriptor; closeFile accepts a failed open's -1.
 */
#include "platform/FileAccess.h"

namespace kestrum::files {

uint64_t sizeOfFile(const std::string& path) {
  const int fd = openForReading(path);
  uint64_t size = 0;
  if (fd >= 0 && !regularFileSize(fd, size)) size = 0;
  closeFile(fd);
  return size;
}

}  // namespace kestrum::files
