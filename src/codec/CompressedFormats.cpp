#include "codec/CompressedFormats.h"

#include <array>
#include <cstring>

namespace kestrum {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool endsWithNoCase(const std::string& name, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (lowerAscii(name[name.size() - n + i]) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

const CompressedFormat* findCompressedFormat(const std::string& extension) {
  for (const auto& row : kCompressedFormats) {
    if (extension.size() == std::strlen(row.extension()) && endsWithNoCase(extension, row.extension())) return &row;
  }
  return nullptr;
}

const CompressedFormat* compressedFormatOf(const std::string& name) {
  for (const auto& row : kCompressedFormats) {
    if (endsWithNoCase(name, row.extension())) return &row;
  }
  return nullptr;
}

const CompressedFormat* const* compressedCopyOrder() {
  static const auto order = [] {
    std::array<const CompressedFormat*, kCompressedFormatCount> rows{};
    for (const auto& row : kCompressedFormats) rows[static_cast<size_t>(row.copyLookupRank)] = &row;
    return rows;
  }();
  return order.data();
}

std::string compressedFormatNames(const char* separator, const char* lastSeparator, bool withDot) {
  std::string names;
  for (size_t i = 0; i < kCompressedFormatCount; ++i) {
    if (i > 0) names += i + 1 == kCompressedFormatCount ? lastSeparator : separator;
    names += withDot ? compressedCopyOrder()[i]->extension() : compressedCopyOrder()[i]->name();
  }
  return names;
}

}  // namespace kestrum
