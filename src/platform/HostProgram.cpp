/*
 * Names the host by its executable path and can end its process.
 */
#include "platform/HostProgram.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace kestrum {

std::string programNameFromPath(const std::string& path) {
  std::string name = path;
  if (name.size() >= 2 && name[1] == ':') name = name.substr(2);
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  // Folders are gone by now, so a dot in one cannot cut the name.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::string hostProgramName() {
  const std::string path = executablePath();
  return path.empty() ? "epsxe" : programNameFromPath(path);
}

void endHostProcess() {
  // _Exit skips destructors and may leave buffered output unwritten, so streams are flushed first.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace kestrum
