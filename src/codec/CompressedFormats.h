#pragma once
// The table of the compressed track formats, one row each. Everything that lists them or
// tells them apart reads it: the reader (formats/CompressedTrackSource), the streaming decoder
// (its error texts and sites), the tool and its dialogs, the command line's usage text and its
// default format, the note info and verify give of a format with no checksum, the
// configuration window's buttons, the order a sheet's compressed copies are looked for, the
// fuzz targets and the benchmarks (and, through `kestrum formats`, the scripts). Adding a
// format: its codec (a FormatCodec, codec/FormatCodec.h) in codec/, then a row here pointing at it.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/ErrorSites.h"
#include "codec/BlockCodec.h"
#include "codec/BzCodec.h"
#include "codec/EcmCodec.h"
#include "codec/LzmaCodec.h"
#include "codec/LzoCodec.h"
#include "codec/ZCodec.h"

namespace kestrum {

// The errors a stored block of the format raises when it does not decode.
struct DecodeErrors {
  const char* codecMessage;  // the general codec failed ("BZDecompress error")
  ErrorSite codecSite;
  ErrorSite ecmSite;  // the ECM stream inside failed ("EcmDecode error")
};

// What the usage text's advice on which format to choose says of a format.
enum class FormatChoice {
  smallest,  // the default: the smallest files, the slowest to write
  fast,      // many times faster to write than the default
  ecmOnly,   // removes only what ECM can restore
  other,     // not named in the advice
};

struct CompressedFormat {
  BlockFormat format;  // the row's key
  const FormatCodec* codec;  // compresses, decodes (codec/BlockStreamDecoder.h), tells lengths
  const char* extensionText;
  uint32_t blockSectors;
  DecodeErrors decodeErrors;
  // What codec->compress raises for a block that does not shrink enough to be stored; null for a
  // format that stores any block.
  const char* tooLargeMessage;
  ErrorSite indexSite;   // the index file missing or damaged
  const char* label;     // the configuration window's row of buttons
  int column;            // where that row stands in the window, 0 leftmost
  bool writable;         // whether this build can write the format: compress refuses it, and the
                         // window's Compress button is off, when not
  int copyLookupRank;    // 0 first: the order a sheet's file is looked for as a compressed copy
  // One-shot decoding of a whole block: an independent oracle for the streaming decoder in
  // tests. The plug-in and the tool decode with BlockStreamDecoder only.
  DecompressBlockFunction oracleDecompress;
  FormatChoice choice;
  // Null when each stored block carries a checksum that decoding checks, so that verify finds
  // any damage in it. Else the format carries no checksum of its own (info and verify say so)
  // and this is what its general codec adds to the gap ECM's end checksum leaves: ", and LZO
  // has none", or "" for a block that is the ECM stream itself.
  const char* checksumGap;

  const char* extension() const { return extensionText; }  // ".ebz"
  const char* name() const { return extensionText + 1; }   // "ebz", as the command line names it
  uint32_t sectorsPerBlock() const { return blockSectors; }
  bool carriesChecksum() const { return checksumGap == nullptr; }
};

// The program's own formats, in the order names are matched and the window's buttons are made.
// No extension ends another, so a name matches one row at most. Code that lists or matches
// formats reads compressedFormats(), which holds these rows.
inline constexpr CompressedFormat kCompressedFormats[] = {
    {BlockFormat::ebz, &kBzCodec, ".ebz", 150, {"BZDecompress error", site::ebzDecompress, site::ebzEcmDecode},
     "BZCompress error", site::ebzIndex, "ecm bz/track:", 3, true, 1, bzDecompressBlock, FormatChoice::other, nullptr},
    {BlockFormat::elzma, &kLzmaCodec, ".elzma", 200,
     {"LZMADecompress error", site::elzmaDecompress, site::elzmaEcmDecode}, "LZMACompress error", site::elzmaIndex,
     "ecm lzma/track:", 4, true, 2, lzmaDecompressBlock, FormatChoice::smallest, nullptr},
    {BlockFormat::secm, &kEcmCodec, ".secm", 50, {"EcmDecode error", site::secmEcmDecode, site::secmEcmDecode},
     nullptr, site::secmIndex, "split ecm/track:", 0, true, 4, ecmDecompressBlock, FormatChoice::ecmOnly, ""},
    {BlockFormat::elzo, &kLzoCodec, ".elzo", 50, {"LZODecompress error", site::elzoDecompress, site::elzoEcmDecode},
     "LZOCompress error", site::elzoIndex, "ecm lzo/track:", 1, true, 3, lzoDecompressBlock, FormatChoice::fast,
     ", and LZO has none"},
    {BlockFormat::ez, &kZCodec, ".ez", 100, {"ZDecompress error", site::ezDecompress, site::ezEcmDecode}, nullptr,
     site::ezIndex, "ecm z/track:", 2, true, 0, zDecompressBlock, FormatChoice::fast, nullptr},
};

inline constexpr size_t kCompressedFormatCount = sizeof kCompressedFormats / sizeof kCompressedFormats[0];

// The rows of the table: kCompressedFormats' and any a test added. A row stays where it is
// while the program runs, so a reference to one is good throughout.
const std::deque<CompressedFormat>& compressedFormats();

// Adds a row at the end of the table, for a test that shows a format is one row and its codec:
// every list and match of formats takes it up from then on. Call it before anything reads the
// table on another thread; the program itself adds none.
const CompressedFormat& addCompressedFormat(const CompressedFormat& row);

// A row of the program's own formats by its key (what a codec's one-shot steps read of their row).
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
// The rows by copyLookupRank: the order a sheet's file NAME is looked for as NAME.ez, ...
std::vector<const CompressedFormat*> compressedCopyOrder();
// The format names in compressedCopyOrder, joined: "ez|ebz|elzma|elzo|secm" with "|", or
// "ez, ebz, elzma, elzo or secm" with ", " and " or " (and the extensions with withDot); with
// writableOnly, those this build can write alone.
std::string compressedFormatNames(const char* separator, const char* lastSeparator, bool withDot = false,
                                  bool writableOnly = false);
// The same of the rows that keep: those in compressedCopyOrder for which keep is true.
std::string compressedFormatNames(const char* separator, const char* lastSeparator, bool withDot,
                                  bool (*keep)(const CompressedFormat&));
// The format compress writes when none is asked for: the first row whose choice is smallest.
const CompressedFormat& defaultCompressedFormat();

}  // namespace kestrum
