#pragma once
// How image names are cut: the base name beside which a sheet and subchannel files are looked
// for. Extensions are matched with nameEndsWith (base/NameEndsWith.h).
#include <string>

namespace kestrum {

// The name less the extension that ends it: from the last "." of the file name (not of a
// folder) on; the whole name when the file name has no ".".
std::string withoutLastExtension(const std::string& name);

// The name less a format extension it ends with and the extension before it
// (game.bin.ebz: game); a name with no "." before the format extension (track.ebz) loses the
// format extension alone.
std::string withoutFormatExtension(const std::string& name, const std::string& formatExtension);

}  // namespace kestrum
