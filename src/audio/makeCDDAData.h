#pragma once
// The CD audio player of a disc being opened: none for a disc without audio tracks, the SDL
// player for one with them, and a player that refuses to play where SDL2 cannot be loaded (the
// notice then says why, once, when a play of a host that does not sound CD audio itself goes
// unheard). The SDL player starts SDL's audio only once it is to sound; where it cannot, that
// play fails and the notice says why, once. The disc opens in every case.
#include <memory>
#include <string>

#include "audio/CDDAData.h"
#include "audio/PlayerUnavailableNotice.h"
#include "audio/SdlLibrary.h"

namespace kestrum {

class Disc;

// volume and repeat: the settings' texts the player starts with. The player reads disc, which
// must outlive it.
std::unique_ptr<CDDAData> makeCDDAData(Disc& disc, const std::string& volume, const std::string& repeat,
                                       SdlLoader loadAudioLibrary, PlayerUnavailableNotice& notice);

}  // namespace kestrum
