// A disc opened as the plug-in opens it (CDInterface: reader, track list, CD audio player,
// subchannel source) from files of any bytes in one folder, then read as a host reads it:
// every track's start and around it, and jumps between the ends of the disc. Any bytes must
// end in an Exception or a disc that answers every read.
// Input: byte 0 picks the name opened (game.cue, game.bin, game.chd, game.bin.ecm,
// game.bin.ez, game.ccd); byte 1 turns subchannel reading on (bit 0) and the sector cache
// (bit 1); then files, each a name byte (an index into the names below) and a 16-bit
// little-endian length, then that many bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "base/Exception.h"
#include "drive/Disc.h"
#include "platform/Settings.h"
#include "plugin/CDInterface.h"
#include "subchannel/SubchannelData.h"

namespace {

const char* const kOpened[] = {"game.cue", "game.bin", "game.chd", "game.bin.ecm", "game.bin.ez", "game.ccd"};
const char* const kFiles[] = {"game.bin", "game.cue", "game.chd", "game.bin.ecm", "game.sub", "game.sbi",
                              "game.bin.ez", "game.bin.ez.index", "track2.bin", "game.img", "game.ccd", "game.m3s"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kestrum::fuzz::quietDialogs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  using namespace kestrum;
  if (!fuzz::takeDiscInput(input, size, kFiles)) return 0;

  CDInterface disc;
  try {
    disc.open(fuzz::file(kOpened[input[0] % 6]));
  } catch (const Exception&) {
    return 0;
  }
  const uint32_t end = disc.disc->length().getAbsoluteFrame();
  std::vector<uint32_t> frames;
  for (const Track& track : disc.tracks) {
    const uint32_t start = track.start.getAbsoluteFrame();
    for (uint32_t f : {start, start + 1, start - 1, track.end.getAbsoluteFrame()}) frames.push_back(f);
  }
  for (int i = 0; i < 8; ++i) frames.push_back(i % 2 ? end - 1 - i : kLeadInFrames + i);
  for (uint32_t f : frames) {
    try {
      if (disc.readSector(CDTime::fromFrames(f)) && disc.sectorBuffer() == nullptr) __builtin_trap();
    } catch (const Exception&) {
    }
  }
  return 0;
}
