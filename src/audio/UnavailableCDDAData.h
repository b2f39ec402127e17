#pragma once
// The player of a disc with audio tracks when the plug-in cannot play sound (no SDL2, or no
// audio device): it refuses to play, and stopping what never plays succeeds. The disc itself,
// CD audio read by the host included, is served as usual.
#include "audio/CDDAData.h"

namespace kestrum {

class UnavailableCDDAData : public CDDAData {
 public:
  int32_t play(const CDTime&) override { return -1; }
  int32_t stop() override { return 0; }
};

}  // namespace kestrum
