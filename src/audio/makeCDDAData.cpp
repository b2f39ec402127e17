#include "audio/makeCDDAData.h"

#include "audio/NoCDDAData.h"
#include "audio/PlayCDDAData.h"
#include "audio/UnavailableCDDAData.h"
#include "base/Exception.h"
#include "drive/Disc.h"

namespace kestrum {

namespace {

bool isSdlInitError(const Exception& e) { return e.file == site::sdlInit.file && e.line == site::sdlInit.line; }

}  // namespace

std::unique_ptr<CDDAData> makeCDDAData(Disc& disc, const std::string& volume, const std::string& repeat,
                                       SdlLoader loadAudioLibrary, PlayerUnavailableNotice& notice) {
  const std::vector<Track>& tracks = disc.tracks();
  // An audio track: track 2 and later after a data track, or track 1 of an audio CD.
  const bool hasAudio = tracks.size() >= 3 || (tracks.size() == 2 && tracks[1].audio);
  if (!hasAudio) return std::make_unique<NoCDDAData>();

  std::string whyNot;
  const SdlLibrary* sdl = loadAudioLibrary(&whyNot);
  if (!sdl) return std::make_unique<UnavailableCDDAData>(whyNot, notice);
  auto player = std::make_unique<PlayCDDAData>(disc, volume, repeat, sdl);
  try {
    player->open();
  } catch (const Exception& e) {
    if (!isSdlInitError(e)) throw;
    return std::make_unique<UnavailableCDDAData>(e.summary(), notice);
  }
  return player;
}

}  // namespace kestrum
