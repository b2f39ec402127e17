/*
 * Builds one text from the version strings that zstd and libFLAC supply.
 */
#include "chd/ChdLibraries.h"

#include <FLAC/format.h>
#include <zstd.h>

namespace kestrum {

std::string chdLibraryVersions() { return std::string("zstd ") + ZSTD_versionString() + ", FLAC " + FLAC__VERSION_STRING; }

}  // namespace kestrum
