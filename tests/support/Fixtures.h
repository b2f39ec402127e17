#pragma once
// Small images written at test time.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrum::test {

// A 2352-byte sector whose every byte tells which sector it is: byte i = (index * 7 + i) & 0xFF,
// and bytes 0..3 hold the index little-endian, so a read of the wrong sector shows.
std::vector<uint8_t> patternSector(uint32_t index);
// count such sectors, from firstIndex on, back to back.
std::vector<uint8_t> patternImage(uint32_t count, uint32_t firstIndex = 0);
// The index stored in a pattern sector.
uint32_t patternIndex(const uint8_t* sector);

// Interleaved stereo 16-bit samples: sector of CD audio whose left sample n is
// value + n and right is -(value + n).
std::vector<uint8_t> audioSector(int16_t value);

// What a shell command prints on standard output. A command still running after timeoutSeconds
// is ended, with all it started, and std::runtime_error names it.
std::string commandOutput(const std::string& command, int timeoutSeconds = 60);

}  // namespace kestrum::test
