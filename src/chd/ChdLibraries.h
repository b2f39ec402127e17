#pragma once
#include <string>

namespace kestrum {

// The libraries of the CHD codecs and their versions, for the About box: "zstd 1.5.4, FLAC 1.4.2".
std::string chdLibraryVersions();

}  // namespace kestrum
