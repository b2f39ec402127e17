// The whole open path of a disc: an image name with its sheet and companion files in one
// folder, opened as the plug-in opens it (reader, track list, subchannel source), then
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
#include "disc/TrackParser.h"
#include "image/FileInterface.h"
#include "image/createFileInterface.h"
#include "subchannel/SubchannelData.h"
#include "platform/Settings.h"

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
  if (size < 2 || size > (1u << 20)) return 0;
  fuzz::quietDialogs();
  fuzz::clearFolder();
  fuzz::writeInputFiles(input, size, kFiles);

  const std::string imageName = fuzz::file(kOpened[input[0] % 6]);
  try {
    std::string extension;
    std::unique_ptr<FileInterface> image(createFileInterface(imageName, extension));
    const size_t cut = extension.empty() ? std::string::npos : imageName.rfind(extension);
    const std::string baseName = cut == std::string::npos ? imageName : imageName.substr(0, cut);
    // The track list as the plug-in builds it: the sheet opened by its own name, or found beside the image.
    std::unique_ptr<TrackParser> parser(makeTrackParserFor(baseName, *image, imageName));
    parser->parse();
    parser->finalize(image->length);
    const std::vector<Track> tracks = parser->getTracks();
    parser.reset();
    std::unique_ptr<SubchannelData> subchannel(SubchannelData::create(baseName));
    for (const Track& track : tracks) {
      const uint32_t start = track.start.getAbsoluteFrame();
      for (uint32_t f : {start, start + 1, start - 1, track.end.getAbsoluteFrame()}) {
        try {
          image->seek(CDTime::fromFrames(f));
          if (image->getBuffer() == nullptr) __builtin_trap();
        } catch (const Exception&) {
        }
        subchannel->seek(CDTime::fromFrames(f));
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
