#pragma once
// What `kestrum info` calls an image, in a person's words, from the format of the file it is
// read from (SectorSource::formatName): one row per kind of image.
#include <string>

namespace kestrum::cli {

// A disc opened through a sheet that names a file that is not raw (compressed, .ecm, audio).
inline constexpr const char* kSheetOfDataFiles = "sheet and the data files it names";

// "CHD image", ".ez compressed track", "raw image (2352-byte sectors)", ...; a format of no row
// is "FORMAT image".
std::string imageKindWords(const std::string& format);

}  // namespace kestrum::cli
