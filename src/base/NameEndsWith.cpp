/*
 * Compares the suffix with the equally long tail of the name, byte by byte.
 */
#include "base/NameEndsWith.h"

namespace kestrum {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool nameEndsWith(const std::string& name, const std::string& suffix) {
  // Keeps the unsigned subtraction below from wrapping; an empty suffix matches any name.
  if (name.size() < suffix.size()) return false;
  const size_t offset = name.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (lowerAscii(name[offset + i]) != lowerAscii(suffix[i])) return false;
  }
  return true;
}

}  // namespace kestrum
