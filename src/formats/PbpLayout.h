#pragma once
// The layout of a PBP made from PlayStation discs (a PSP "eboot"): the "\0PBP" header, whose
// last section, DATA.PSAR, holds one disc ("PSISOIMG0000") or several ("PSTITLEIMG000000":
// the discs' offsets from the PSAR's start at +0x200, zero-ended, five at most). Each disc
// holds its id at +0x400, its table of contents at +0x800 (10-byte Q-subchannel entries: A0
// the first track, A1 the last, A2 the lead-out, then one per track, times absolute in BCD),
// its block index at +0x4000 (32-byte entries: offset from the disc's data at +0x100000,
// 16-bit size, flags, a SHA-1 prefix) and its sectors in blocks of 16 raw sectors, each
// deflated raw, or stored as it is when its size is the block's full 0x9300 bytes. The
// last block may hold fewer sectors: the disc's length is its lead-out's.
//
// The index is read whole when a disc is opened and every entry checked against the file:
// a block past the file's end or larger than a block restores is refused there, not at the
// read that meets it.
//
// Encrypted eboots (those sold in the PlayStation Store) cannot be read. A disc is taken for
// encrypted when the bytes where its table of contents must be hold no entry in the plain
// form (A0, A1 or A2 with BCD times) and are not all zeros, and its first index entry is not
// a plain one either (offset 0, a size from 1 to 0x9300): a plain eboot damaged in one of
// the two still shows the other, and is told as damaged.
//
// Pregaps are not stored in the table: each track after the first is given a pregap of 2
// seconds (150 sectors) before its INDEX 01, taken from the sectors before it (fewer where
// the track before is shorter), as PlayStation discs hold them and as Redump's track files
// cut them.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/RegularFile.h"

namespace kestrum::pbp {

constexpr uint32_t kBlockSectors = 16;
constexpr uint32_t kBlockBytes = kBlockSectors * 2352;  // 0x9300
constexpr uint32_t kPregapSectors = 150;
constexpr uint32_t kMaxDiscs = 5;

struct TocTrack {
  int32_t number = 0;
  uint32_t start = 0;  // INDEX 01, in sectors from 00:02:00
  bool audio = false;
};

struct Block {
  uint64_t offset = 0;  // in the file
  uint32_t size = 0;    // kBlockBytes: stored as it is; else deflated
};

struct Disc {
  uint64_t start = 0;     // of its PSISOIMG0000 block in the file
  std::string id;         // "SLUS_00594" as the header holds it (less a leading '_'), "" when none
  std::vector<TocTrack> tracks;
  uint32_t sectors = 0;   // from 00:02:00 to the lead-out
  std::vector<Block> blocks;
};

// True for a name that ends with ".pbp" (any letter case).
bool isPbpName(const std::string& name);

// Where the discs of the PBP begin in the file (one or up to five). Raises naming the file
// for one that is not a PBP of PlayStation discs, is cut short, or whose list of discs names
// more than it holds.
std::vector<uint64_t> discStarts(const RegularFile& file, const std::string& name);

// The disc at start (the index-th, from 0, for messages): its id, table of contents and
// block index, all checked against the file. Raises naming the file and the disc.
Disc readDisc(const RegularFile& file, const std::string& name, uint64_t start, std::size_t index);

}  // namespace kestrum::pbp
