#pragma once
#include <string>

namespace kestrum {

// The compression libraries the codecs are built with and their versions, for the About box:
// "zlib 1.2.13, libdeflate 1.14, bzip2 1.0.8, LZMA SDK 9.22 beta, LZO 2.10".
std::string codecLibraryVersions();

}  // namespace kestrum
