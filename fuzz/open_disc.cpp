// The whole open path of a disc: an image name with its sheet and companion files in one
// folder, opened as the plug-in opens it (disc, track list, subchannel source), then
// read at every track's start and around it. Any bytes must end in an Exception or a disc
// that answers every read.
// Input: byte 0 picks the name opened (game.bin, game.cue, game.ccd, game.bin.ez,
// game.bin.secm, game.iso); byte 1 turns subchannel reading on (bit 0) and the sector
// cache (bit 1); then files, each a name byte (an index into the companion names) and a
// 16-bit little-endian length, then that many bytes. game.bin or game.img, when written,
// are padded to whole sectors.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "base/Exception.h"
#include "drive/Disc.h"
#include "plugin/CDInterface.h"
#include "subchannel/SubchannelData.h"

namespace {

const char* const kOpened[] = {"game.bin", "game.cue", "game.ccd", "game.bin.ez", "game.bin.secm", "game.iso"};
const char* const kFiles[] = {"game.bin", "game.cue", "game.ccd", "game.img", "game.sub", "game.sbi", "game.m3s",
                              "game.bin.ez", "game.bin.secm", "game.bin.track", "game.bin.ez.index",
                              "track2.bin", "game.iso", "GAME.BIN"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kestrum::fuzz::quietDialogs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  using namespace kestrum;
  if (!fuzz::takeDiscInput(input, size, kFiles)) return 0;

  const std::string imageName = fuzz::file(kOpened[input[0] % 6]);
  try {
    const DiscSettings settings = discSettingsFromSettings();
    std::unique_ptr<Disc> disc = Disc::open(imageName, settings.drive);
    const std::vector<Track>& tracks = disc->tracks();
    std::unique_ptr<SubchannelData> subchannel(
        SubchannelData::create(settings.subchannel, disc->baseName(), tracks, disc.get()));
    std::vector<uint8_t> sector(kSectorSize);
    for (const Track& track : tracks) {
      const uint32_t start = track.start.getAbsoluteFrame();
      for (uint32_t f : {start, start + 1, start - 1, track.end.getAbsoluteFrame()}) {
        try {
          disc->read(CDTime::fromFrames(f), sector.data());
        } catch (const Exception&) {
        }
        subchannel->seek(CDTime::fromFrames(f));
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
