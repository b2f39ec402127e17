#pragma once
// The table of the compressed track formats. Everything that lists them reads it: the reader
// factory, the tool and its dialogs, the command line, the configuration window's buttons and
// the benchmarks. Adding a format: its block codec (BlockCodec.h), a BlockFormat value, its
// index error site (base/ErrorSites.h) and a row here.
#include <cstdint>
#include <string>

#include "base/ErrorSites.h"
#include "codec/BlockCodec.h"

namespace kestrum {

struct CompressedFormat {
  BlockFormat format;
  const BlockCodec* codec;  // extension, sectors per block, compress and decompress
  const char* label;        // the configuration window's row of buttons
  int column;               // where that row stands in the window, 0 leftmost
  ErrorSite indexSite;      // the index file missing or damaged

  const char* extension() const { return codec->extension; }  // ".ebz"
  const char* name() const { return codec->extension + 1; }   // "ebz", as the command line names it
  uint32_t sectorsPerBlock() const { return codec->sectorsPerBlock; }
};

// In the order names are matched and the window's buttons are made. No extension ends
// another, so a name matches one row at most.
inline constexpr CompressedFormat kCompressedFormats[] = {
    {BlockFormat::ebz, &kBZBlockCodec, "ecm bz/track:", 3, site::ebzIndex},
    {BlockFormat::elzma, &kLzmaBlockCodec, "ecm lzma/track:", 4, site::elzmaIndex},
    {BlockFormat::secm, &kEcmBlockCodec, "split ecm/track:", 0, site::secmIndex},
    {BlockFormat::elzo, &kLzoBlockCodec, "ecm lzo/track:", 1, site::elzoIndex},
    {BlockFormat::ez, &kZBlockCodec, "ecm z/track:", 2, site::ezIndex},
};

constexpr const CompressedFormat& compressedFormat(BlockFormat f) {
  for (const auto& row : kCompressedFormats) {
    if (row.format == f) return row;
  }
  return kCompressedFormats[0];
}

// The row whose extension is exactly extension, letter case ignored; null for any other text.
const CompressedFormat* findCompressedFormat(const std::string& extension);
// The row whose extension name ends with, letter case ignored; null when none does.
const CompressedFormat* compressedFormatOf(const std::string& name);

}  // namespace kestrum
