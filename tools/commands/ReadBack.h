#pragma once
// Whether a compressed copy gives back the file it was made from.
#include <string>

namespace kestrum::cli {

// True when the compressed copy dataName restores to exactly the bytes of rawName; else why
// says where they part.
bool readsBackIdentical(const std::string& rawName, const std::string& dataName, std::string& why);

}  // namespace kestrum::cli
