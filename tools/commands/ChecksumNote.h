#pragma once
// What info and verify say of a file whose format carries no checksum of its own (a PBP, a
// compressed format whose row has a checksumGap).
#include <string>

namespace kestrum::cli {

// The words for a file of a format that carries no checksum; "" for the others.
std::string noChecksumNote(const std::string& fileName);

}  // namespace kestrum::cli
