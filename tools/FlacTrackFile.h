#pragma once
// A raw CD audio track (2352-byte sectors of 44,100 Hz 16-bit stereo, little-endian) kept as a
// FLAC file, written with libFLAC, for `kestrum compress --audio flac`.
#include <cstdint>
#include <string>

namespace kestrum::cli {

// libFLAC's highest compression level: the smallest files, and still decoded many hundred
// times faster than a player needs.
constexpr unsigned kDefaultFlacLevel = 8;

// The FLAC file a raw track is kept as: its name less its extension, + ".flac".
std::string flacNameOf(const std::string& rawName);

// Encodes the raw track into flacName (written under a temporary name, renamed once whole);
// the bytes written. Raises Exception naming the file and what is wrong.
uint64_t writeFlacTrack(const std::string& rawName, const std::string& flacName, unsigned level = kDefaultFlacLevel);

// True when the FLAC file decodes to exactly the raw track's sectors; else why not.
bool flacReadsBackIdentical(const std::string& rawName, const std::string& flacName, std::string& why);

}  // namespace kestrum::cli
