#pragma once
// The CD audio player of a disc being opened: none for a disc without audio tracks, the SDL
// player for one with them, and a player that refuses to play where SDL2 cannot be loaded or
// its audio cannot start (the notice then says why, once). The disc opens in every case.
#include <memory>
#include <string>
#include <vector>

#include "audio/CDDAData.h"
#include "audio/PlayerUnavailableNotice.h"
#include "audio/SdlLibrary.h"
#include "disc/Track.h"

namespace kestrum {

std::unique_ptr<CDDAData> makeCDDAData(const std::vector<Track>& tracks, const std::string& imageName,
                                       SdlLoader loadAudioLibrary, PlayerUnavailableNotice& notice);

}  // namespace kestrum
