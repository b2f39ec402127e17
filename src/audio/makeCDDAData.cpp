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
  if (!sdl) return std::make_unique<UnavailableCDDAData>(whyNot, notice);
  // SDL's audio starts only once the player is to sound: where it cannot, that play fails and
  // the notice says why then (a play the host does not sound itself, by the same gate).
  auto player = std::make_unique<PlayCDDAData>(disc, volume, repeat, sdl, &notice);
  player->open();
  return player;
}

}  // namespace kestrum
