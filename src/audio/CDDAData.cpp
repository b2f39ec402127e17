#include "audio/CDDAData.h"

#include <sstream>

namespace kestrum {

void CDDAData::setVolume(const std::string& text) {
  std::istringstream in(text);
  double percent = 0.0;
  // A failed read leaves 0 when there was no number, and the largest value of the
  // right sign when the number was out of range: that one is clamped like any other.
  if (!(in >> percent) && percent == 0.0) {
    gain = 1.0f;
    return;
  }
  const double factor = percent / 100.0;
  gain = factor < 0.0 ? 0.0f : factor > 1.0 ? 1.0f : static_cast<float>(factor);
}

void CDDAData::setRepeat(const std::string& text) {
  if (text == "repeatOne") {
    repeatMode = kestrum::repeatOne;
  } else if (text == "playOne") {
    repeatMode = kestrum::playOne;
  } else {
    repeatMode = kestrum::repeatAll;
  }
}

}  // namespace kestrum
