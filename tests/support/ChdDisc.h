#pragma once
// A small disc and the CHDs chdman makes of it, for the CHD tests: track 1: 60 Mode 2 sectors
// (Form 1 and Form 2) and 5 Mode 1 sectors; track 2: audio with a 10-frame pregap stored in
// the file (INDEX 00); track 3: audio after a PREGAP that is not in the file; track 4: 7 Mode 2
// sectors (a length that is not a multiple of 4).
#include <cstdint>
#include <string>

#include "support/SectorFixtures.h"
#include "support/TempDir.h"

namespace kestrum::test {

struct ChdDisc {
  TempDir dir;
  std::string cue = dir.file("disc.cue");
  std::string bin = dir.file("disc.bin");
  Bytes raw;

  ChdDisc();
  // chdman createcd with the codec option (empty: chdman's default mix); "" when it fails.
  std::string makeChd(const std::string& codec);
};

// The cdzl CHD of the disc with 16 bytes in the middle of its first hunk (a codec0 hunk)
// inverted, written as "hunk.chd" in the disc's folder. Its name; "" when chdman fails or the
// first hunk is not compressed by the first codec.
std::string damagedHunkChd(ChdDisc& disc);

// The subchannel storedSubchannelChd gives frame f: channel c holds bytes 16 f + c + k
// (k = 0..11).
Bytes cookedSubchannel(uint32_t frame);

// chdman here cannot make a CHD with subchannel data, so an uncompressed CHD of a one-track
// sheet of disc.bin is given some: its track's SUBTYPE is rewritten in place (RW, or RW_RAW
// when interleaved) and each frame's 96 subchannel bytes are filled with cookedSubchannel,
// interleaved for RW_RAW. The CHD's name; "" when chdman fails.
std::string storedSubchannelChd(ChdDisc& disc, bool interleaved);

}  // namespace kestrum::test
