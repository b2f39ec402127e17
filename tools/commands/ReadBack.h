#pragma once
// Whether a compressed copy gives back the file it was made from.
#include <cstdint>
#include <functional>
#include <string>

namespace kestrum {
class SectorSource;
}

namespace kestrum::cli {

// True when source holds the sectors of copy, read a run of copy's at a time, from copy's
// first to its last; else why names the first that differs, or says the run was interrupted.
// Read errors are thrown.
bool sectorsReadBackAlike(SectorSource& copy, SectorSource& source, std::string& why);

// True when the compressed copy dataName restores to exactly the bytes of rawName; else why
// says where they part.
bool readsBackIdentical(const std::string& rawName, const std::string& dataName, std::string& why);

// Reads size bytes of a restored image from byte at on into out (at and size whole sectors of
// 2352 bytes but for the image's last piece).
using RestoredBytes = std::function<void(uint64_t at, uint8_t* out, size_t size)>;

// True when the file holds exactly the bytes bytes that restored gives; else why says where
// they part.
bool fileHoldsExactly(const std::string& fileName, uint64_t bytes, const RestoredBytes& restored, std::string& why);

}  // namespace kestrum::cli
