#pragma once
#include <string>

namespace kestrum::cli {

// What kestrum --help prints.
std::string usageText();

}  // namespace kestrum::cli
