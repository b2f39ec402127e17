#pragma once
// How the CD audio player reads its two settings. The configuration windows show the same
// reading, so that what they show is what the player will do.
#include <string>

#include "audio/CDDAData.h"

namespace kestrum {

// "volume": a number read from the start of the text, in percent, clamped to 0..100; no
// number at all (an empty or absent setting) is full volume.
double volumePercent(const std::string& text);

// "repeat": "playOne", "repeatOne" or "repeatAll" exactly; anything else is repeatAll.
RepeatMode repeatModeOf(const std::string& text);

// The setting's text of a mode: "playOne", "repeatOne" or "repeatAll".
const char* repeatModeName(RepeatMode mode);

}  // namespace kestrum
