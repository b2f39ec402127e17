/*
 * Turns a format name into words for a person: an exact match in the table comes first, then a
 * known compressed format, then a general phrase.
 */
#include "commands/ImageKindWords.h"

#include "codec/CompressedFormats.h"

namespace kestrum::cli {
namespace {

const struct {
  const char* format;
  const char* words;
} kImageKinds[] = {
    {"raw", "raw image (2352-byte sectors)"},
    {"ISO", "ISO image (2048-byte sectors)"},
    {"CHD", "CHD image"},
    {".ecm", "ECM image (whole file)"},
};

}  // namespace

std::string imageKindWords(const std::string& format) {
  for (const auto& kind : kImageKinds) {
    if (format == kind.format) return kind.words;
  }
  // Reached only by formats with no row above.
  if (findCompressedFormat(format)) return format + " compressed track";
  return format + " image";
}

}  // namespace kestrum::cli
