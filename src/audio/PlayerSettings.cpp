#include "audio/PlayerSettings.h"

#include <sstream>

namespace kestrum {

double volumePercent(const std::string& text) {
  std::istringstream in(text);
  double percent = 0.0;
  // A failed read leaves 0 when there was no number, and the largest value of the
  // right sign when the number was out of range: that one is clamped like any other.
  if (!(in >> percent) && percent == 0.0) return 100.0;
  return percent < 0.0 ? 0.0 : percent > 100.0 ? 100.0 : percent;
}

RepeatMode repeatModeOf(const std::string& text) {
  if (text == "repeatOne") return kestrum::repeatOne;
  if (text == "playOne") return kestrum::playOne;
  return kestrum::repeatAll;
}

const char* repeatModeName(RepeatMode mode) {
  switch (mode) {
    case kestrum::playOne:
      return "playOne";
    case kestrum::repeatOne:
      return "repeatOne";
    default:
      return "repeatAll";
  }
}

}  // namespace kestrum
