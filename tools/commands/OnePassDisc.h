#pragma once
#include <memory>
#include <string>

#include "drive/Disc.h"

namespace kestrum::cli {

// A one-pass reader of a whole image: no read-ahead thread, since every sector is read once in
// order on this thread anyway. disc: the disc of a PBP of several discs (from 0).
std::unique_ptr<Disc> openOnePass(const std::string& name, std::size_t disc = 0);

}  // namespace kestrum::cli
