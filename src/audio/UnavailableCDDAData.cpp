/*
 * Refuses every play with -1, and passes the time of each call to the gate, whose answer decides
 * when the notice is told.
 */
#include "audio/UnavailableCDDAData.h"

namespace kestrum {

int32_t UnavailableCDDAData::play(const CDTime&) {
  const auto now = OwnOutputGate::Clock::now();
  // Set before tellIfMissed(), which stays silent until a play was asked for.
  played_ = true;
  gate_.played(now);
  tellIfMissed(now);
  return -1;
}

bool UnavailableCDDAData::isPlaying() {
  const auto now = OwnOutputGate::Clock::now();
  gate_.hostCalled(now);
  tellIfMissed(now);
  return false;
}

void UnavailableCDDAData::tellIfMissed(OwnOutputGate::Clock::time_point now) {
  if (played_ && gate_.output(now) == OwnOutputGate::Output::player) notice_.tell(why_);
}

}  // namespace kestrum
