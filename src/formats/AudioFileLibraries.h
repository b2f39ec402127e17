#pragma once
#include <string>

namespace kestrum {

// The library that decodes a sheet's audio files, with its version ("libsndfile 1.2.0"); empty
// where the build reads them itself (Windows: WAV and FLAC only).
std::string audioFileLibraryVersions();

}  // namespace kestrum
