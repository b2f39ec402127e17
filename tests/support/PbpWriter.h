#pragma once
// PBP files of PlayStation discs written from the format's public facts, for tests and the e2e
// scripts: sharing nothing with the reader (its own constants, zlib's deflate where the reader
// restores with libdeflate), so that a fault of the reader's reading of the layout shows.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrum::test::pbpfile {

// Where the parts lie, from a disc's PSISOIMG0000 start, and the block of 16 raw sectors.
constexpr uint32_t kDiscIdAt = 0x400;
constexpr uint32_t kTocAt = 0x800;
constexpr uint32_t kIndexAt = 0x4000;
constexpr uint32_t kDiscDataAt = 0x100000;
constexpr uint32_t kRawBlockBytes = 0x9300;

// alternating: even blocks deflated, odd stored; a block that deflate does not shrink is stored.
enum class Blocks { deflated, stored, alternating };

struct TrackStart {
  bool audio = false;
  uint32_t lba = 0;  // INDEX 01, in sectors from 00:02:00
};

struct DiscToWrite {
  std::string id = "SLUS_00594";
  std::vector<uint8_t> sectors;  // raw 2352-byte sectors from 00:02:00 to the lead-out
  std::vector<TrackStart> tracks;
  Blocks blocks = Blocks::deflated;
};

struct WrittenPbp {
  std::vector<uint8_t> bytes;
  uint64_t psar = 0;
  std::vector<uint64_t> discs;  // each disc's PSISOIMG0000 start in the file
};

// One disc as PSISOIMG0000 in DATA.PSAR; several as PSTITLEIMG000000 naming each.
WrittenPbp writePbp(const std::vector<DiscToWrite>& discs);

// A disc of pattern sectors (data tracks, Fixtures.h) and audio sectors (audio tracks), the
// tracks of the lengths given back to back from sector 0; firstIndex tells discs apart.
DiscToWrite patternDisc(const std::vector<std::pair<bool, uint32_t>>& audioAndSectors, uint32_t firstIndex,
                        Blocks blocks);

}  // namespace kestrum::test::pbpfile
