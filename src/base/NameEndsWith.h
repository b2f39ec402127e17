#pragma once
// The one suffix test for file names and extensions: the case of the letters A to Z is
// ignored, as the host's file systems ignore it.
#include <string>

namespace kestrum {

// True when name ends with suffix, ignoring the case of A to Z.
bool nameEndsWith(const std::string& name, const std::string& suffix);

}  // namespace kestrum
