/*
 * Reads the program's path from /proc/self/exe; readlink adds no terminator, so its count sets the
 * length.
 */
#include <unistd.h>

#include "platform/HostProgram.h"

namespace kestrum {

std::string executablePath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  return std::string(path, static_cast<size_t>(n));
}

}  // namespace kestrum
