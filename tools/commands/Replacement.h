#pragma once
// An output that is there already and is to be replaced (--force) is written first under a
// name of its own beside it ("Game.replacement.chd" for Game.chd), read back, and only then
// renamed over the output, so that a copy that does not read back identical never takes the
// place of the file that was there.
#include <string>

namespace kestrum::cli {

// The name a replacement of output is written under: ".replacement" before its last extension.
std::string replacementNameFor(const std::string& output);

// The name a replacement of output would be written under when a file of that name is there
// already (a disc's own file, or what a killed run left): it is never written over, and output
// is then kept as it is. "" when the name is free.
std::string replacementNameTaken(const std::string& output);

}  // namespace kestrum::cli
