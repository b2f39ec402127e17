#pragma once
// An output that is there already and is to be replaced (--force) is written first under a
// name of its own beside it ("Game.replacement.chd" for Game.chd), read back, and only then
// renamed over the output, so that a copy that does not read back identical never takes the
// place of the file that was there.
#include <string>

namespace kestrum::cli {

// The name a replacement of output is written under: ".replacement" before its last extension.
std::string replacementNameFor(const std::string& output);

}  // namespace kestrum::cli
