#pragma once
// .elzo and .secm carry no checksum of their own: what info and verify say of such a file.
#include <string>

namespace kestrum::cli {

// The words for a file of a format that carries no checksum; "" for the others.
std::string noChecksumNote(const std::string& fileName);

}  // namespace kestrum::cli
