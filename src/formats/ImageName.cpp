#include "formats/ImageName.h"

namespace kestrum {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The position of the last "." of the file name itself (not of a folder) at or before
// `before`, or npos.
size_t lastDotOfFileName(const std::string& name, size_t before = std::string::npos) {
  const size_t dot = name.rfind('.', before);
  const size_t slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot;
}

}  // namespace

bool nameEndsWith(const std::string& name, const std::string& suffix) {
  if (name.size() < suffix.size()) return false;
  const size_t offset = name.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (lowerAscii(name[offset + i]) != lowerAscii(suffix[i])) return false;
  }
  return true;
}

std::string withoutLastExtension(const std::string& name) {
  const size_t dot = lastDotOfFileName(name);
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string withoutFormatExtension(const std::string& name, const std::string& formatExtension) {
  const size_t at = name.size() - formatExtension.size();
  const size_t dot = at == 0 ? std::string::npos : lastDotOfFileName(name, at - 1);
  return name.substr(0, dot == std::string::npos ? at : dot);
}

}  // namespace kestrum
