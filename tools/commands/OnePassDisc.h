#pragma once
#include <memory>
#include <string>

#include "drive/Disc.h"

namespace kestrum::cli {

// A one-pass reader of a whole image: no read-ahead thread, since every sector is read once in
// order on this thread anyway.
std::unique_ptr<Disc> openOnePass(const std::string& name);

}  // namespace kestrum::cli
