#pragma once
// The error the CHD format's parts raise on a damaged or unsupported file (ChdFile names the file).
#include <stdexcept>
#include <string>

namespace kestrum::chd {

struct FormatError : std::runtime_error {
  explicit FormatError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace kestrum::chd
