/*
 * Turns the settings' texts into a gain, "50" giving 0.5, and a repeat mode.
 */
#include "audio/CDDAData.h"

#include "audio/PlayerSettings.h"

namespace kestrum {

void CDDAData::setVolume(const std::string& text) {
  gain = static_cast<float>(volumePercent(text) / 100.0);
}

void CDDAData::setRepeat(const std::string& text) { repeatMode = repeatModeOf(text); }

}  // namespace kestrum
