#include "formats/ImageName.h"

namespace kestrum {

namespace {

// The position of the last "." of the file name itself (not of a folder) at or before
// `before`, or npos.
size_t lastDotOfFileName(const std::string& name, size_t before = std::string::npos) {
  const size_t dot = name.rfind('.', before);
  const size_t slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot;
}

}  // namespace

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
