// Cue sheets that keep audio tracks as audio files (WAV, FLAC, Ogg Vorbis, MP3) beside a .bin:
// the sheet and every file of any bytes, opened as the plug-in opens a disc, then read at and
// around every track's start and end, forward and backward, by the host's and the player's
// reader. Any bytes must end in an Exception or a disc that answers every read.
// Input: byte 0 unread (it picked a second reader of audio files once; the corpus keeps its
// layout); byte 1 as the disc targets take it (subchannel, cache); then files,
// each a name byte (an index into kFiles), a 16-bit little-endian length and that many bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "base/Exception.h"
#include "drive/Disc.h"
#include "formats/ImageSettings.h"
#include "plugin/CDInterface.h"

namespace {

const char* const kFiles[] = {"game.cue", "game.bin", "track2.wav", "track3.flac", "track4.ogg", "track5.mp3"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kestrum::fuzz::quietDialogs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  using namespace kestrum;
  if (!fuzz::takeDiscInput(input, size, kFiles)) return 0;
  try {
    const DiscSettings settings = discSettingsFromSettings();
    std::unique_ptr<Disc> disc = Disc::open(fuzz::file("game.cue"), settings.drive, ImageSettings{});
    std::vector<uint32_t> frames;
    for (const Track& track : disc->tracks()) {
      const uint32_t start = track.start.getAbsoluteFrame();
      for (uint32_t f : {start, start + 1, start - 1, track.end.getAbsoluteFrame(), start}) frames.push_back(f);
    }
    for (uint32_t f = disc->length().getAbsoluteFrame(); f-- > kLeadInFrames && frames.size() < 200;) frames.push_back(f);
    std::vector<uint8_t> sector(kSectorSize);
    for (size_t i = 0; i < frames.size(); ++i) {
      try {
        disc->read(CDTime::fromFrames(frames[i]), sector.data(), i % 2 ? Drive::Reader::player : Drive::Reader::host);
      } catch (const Exception&) {
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
