#pragma once
#include <string>

namespace kestrum {

// The library that decodes a sheet's audio files, with its version ("libsndfile 1.2.0").
std::string audioFileLibraryVersions();

}  // namespace kestrum
