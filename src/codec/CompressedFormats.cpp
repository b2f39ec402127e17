#include "codec/CompressedFormats.h"

#include <array>
#include <cstring>

#include "base/NameEndsWith.h"

namespace kestrum {

const CompressedFormat* findCompressedFormat(const std::string& extension) {
  for (const auto& row : kCompressedFormats) {
    if (extension.size() == std::strlen(row.extension()) && nameEndsWith(extension, row.extension())) return &row;
  }
  return nullptr;
}

const CompressedFormat* compressedFormatOf(const std::string& name) {
  for (const auto& row : kCompressedFormats) {
    if (nameEndsWith(name, row.extension())) return &row;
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
