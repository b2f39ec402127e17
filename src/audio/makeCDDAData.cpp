#include "audio/makeCDDAData.h"

#include "audio/NoCDDAData.h"
#include "audio/PlayCDDAData.h"
#include "audio/UnavailableCDDAData.h"
#include "base/Exception.h"
#include "drive/Disc.h"

namespace kestrum {

std::unique_ptr<CDDAData> makeCDDAData(Disc& disc, const std::string& volume, const std::string& repeat,
                                       SdlLoader loadAudioLibrary, PlayerUnavailableNotice& notice) {
  const std::vector<Track>& tracks = disc.tracks();
  // An audio track: track 2 and later after a data track, or track 1 of an audio CD.
  const bool hasAudio = tracks.size() >= 3 || (tracks.size() == 2 && tracks[1].audio);
  if (!hasAudio) return std::make_unique<NoCDDAData>();

  std::string whyNot;
  const SdlLibrary* sdl = loadAudioLibrary(&whyNot);
  if (!sdl) {
    notice.tell(whyNot);
    return std::make_unique<UnavailableCDDAData>();
  }
  // SDL's audio starts only once the player is to sound: a failure is told then.
  auto player = std::make_unique<PlayCDDAData>(disc, volume, repeat, sdl, &notice);
  player->open();
  return player;
}

}  // namespace kestrum
