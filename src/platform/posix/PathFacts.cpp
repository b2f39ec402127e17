/*
 * Answers questions about names and changes folder entries with one POSIX call each. The functions
 * that change something return false with the system's reason in error, and leave error alone on
 * success.
 */
#include "platform/PathFacts.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestrum {

// stat follows symbolic links, so a link and its target give the same identity.
std::optional<FileIdentity> fileIdentityOf(const std::string& name) {
  struct stat facts {};
  if (::stat(name.c_str(), &facts) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(facts.st_dev), static_cast<uint64_t>(facts.st_ino)};
}

bool isFolder(const std::string& name) {
  struct stat facts {};
  return ::stat(name.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

bool makeFolder(const std::string& name, std::string& error) {
  if (::mkdir(name.c_str(), 0777) == 0) return true;
  error = std::strerror(errno);
  return false;
}

bool replaceFile(const std::string& from, const std::string& to, std::string& error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  error = std::strerror(errno);
  return false;
}

}  // namespace kestrum
