#pragma once
// Reading a sector source in tests: its sectors against the bytes it stands for, and the error
// a read raises.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/SectorSource.h"

namespace kestrum::test {

// The source's sectors [first, first + count), read in one call.
std::vector<uint8_t> readSectors(SectorSource& source, uint32_t first, uint32_t count,
                                 const SectorReadControl& control = {});
// expected, cut into sectors (a partial last sector padded with zeros).
std::vector<uint8_t> sectorsOf(const std::vector<uint8_t>& expected, uint32_t first, uint32_t count);
// The lines of the error a read raises and its site ("FileInterface:470"); "no error" when it
// raises none.
std::string readError(SectorSource& source, uint32_t first, uint32_t count);
// Reads the whole source in runs of the given lengths, in turn, and compares every byte with
// expected; the first sector that differs, or -1.
int64_t firstWrongSector(SectorSource& source, const std::vector<uint8_t>& expected,
                         const std::vector<uint32_t>& runs);

}  // namespace kestrum::test
