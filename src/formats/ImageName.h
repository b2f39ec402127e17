#pragma once
// How image names are matched and cut: extensions compared without regard to the case of the
// letters A to Z, and the base name beside which a sheet and subchannel files are looked for.
#include <string>

namespace kestrum {

// True when name ends with suffix, ignoring the case of A to Z.
bool nameEndsWith(const std::string& name, const std::string& suffix);

// The name less the extension that ends it: from the last "." of the file name (not of a
// folder) on; the whole name when the file name has no ".".
std::string withoutLastExtension(const std::string& name);

// The name less a format extension it ends with and the extension before it
// (game.bin.ebz: game); a name with no "." before the format extension (track.ebz) loses the
// format extension alone.
std::string withoutFormatExtension(const std::string& name, const std::string& formatExtension);

}  // namespace kestrum
