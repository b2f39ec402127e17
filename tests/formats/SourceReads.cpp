/*
 * Helpers that read a sector source and check it against the bytes it should deliver. The
 * whole-source check walks the sectors in varying runs, reading each run and cutting the same
 * range from the expected bytes to compare them sector by sector. A separate helper turns a raised
 * error into one string that tests can compare exactly.
 */
#include "SourceReads.h"

#include <algorithm>
#include <cstring>

#include "base/CDTime.h"
#include "base/Exception.h"

namespace kestrum::test {

std::vector<uint8_t> readSectors(SectorSource& source, uint32_t first, uint32_t count,
                                 const SectorReadControl& control) {
  // The filler is not zero, so bytes the read leaves untouched don't pass for padding.
  std::vector<uint8_t> out(size_t{count} * kSectorSize, 0xEE);
  source.read(first, count, out.data(), control);
  return out;
}

std::vector<uint8_t> sectorsOf(const std::vector<uint8_t>& expected, uint32_t first, uint32_t count) {
  std::vector<uint8_t> out(size_t{count} * kSectorSize, 0);
  const size_t from = size_t{first} * kSectorSize;
  // Sectors wholly past the end stay zero, and the subtraction below cannot wrap.
  if (from < expected.size()) {
    std::memcpy(out.data(), expected.data() + from, std::min(out.size(), expected.size() - from));
  }
  return out;
}

std::string readError(SectorSource& source, uint32_t first, uint32_t count) {
  std::vector<uint8_t> out(size_t{count} * kSectorSize);
  try {
    source.read(first, count, out.data());
  } catch (const Exception& e) {
    std::string text;
    for (const auto& line : e.messages) text += line + "\n";
    return text + e.file + ":" + std::to_string(e.line);
  }
  return "no error";
}

int64_t firstWrongSector(SectorSource& source, const std::vector<uint8_t>& expected,
                         const std::vector<uint32_t>& runs) {
  const uint32_t sectors = source.sectorCount();
  std::vector<uint8_t> out;
  size_t turn = 0;
  for (uint32_t at = 0; at < sectors; ++turn) {
    // Runs must be non-empty and hold no zero, or the loop would not advance.
    const uint32_t count = std::min(runs[turn % runs.size()], sectors - at);
    out = readSectors(source, at, count);
    const std::vector<uint8_t> want = sectorsOf(expected, at, count);
    for (uint32_t s = 0; s < count; ++s) {
      if (std::memcmp(out.data() + size_t{s} * kSectorSize, want.data() + size_t{s} * kSectorSize, kSectorSize) != 0) {
        return at + s;
      }
    }
    at += count;
  }
  return -1;
}

}  // namespace kestrum::test
