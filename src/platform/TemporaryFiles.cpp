/*
 * Recognises a temporary by its ending: the last marker, after at least one character, then
 * exactly six more.
 */
#include "platform/TemporaryFiles.h"

#include <cstring>

namespace kestrum {

bool isTemporaryName(const std::string& name) {
  const size_t at = name.rfind(kTemporaryMarker);
  return at != std::string::npos && at > 0 && name.size() == at + std::strlen(kTemporaryMarker) + kTemporaryRandomLength;
}

}  // namespace kestrum
