#pragma once
// The player of a disc with audio tracks when the plug-in cannot play sound (no SDL2, or no
// audio device): it refuses to play, and stopping what never plays succeeds. The disc itself,
// CD audio read by the host included, is served as usual.
//
// Why it cannot play is told (once in the process, by the notice) only where a person would
// miss the sound: once a play has been asked for and the host has not shown that it reads CD
// audio itself (the same OwnOutputGate the player waits on). A host that sounds CD audio
// itself never hears of it.
#include <string>
#include <utility>

#include "audio/CDDAData.h"
#include "audio/OwnOutputGate.h"
#include "audio/PlayerUnavailableNotice.h"

namespace kestrum {

class UnavailableCDDAData : public CDDAData {
 public:
  UnavailableCDDAData(std::string why, PlayerUnavailableNotice& notice) : why_(std::move(why)), notice_(notice) {}

  int32_t play(const CDTime&) override;
  int32_t stop() override { return 0; }
  // The host asking about playback (the drive status) is what decides the gate.
  bool isPlaying() override;

  // As PlayCDDAData's: each play waits for the host to show whether it reads CD audio.
  void awaitHost() { gate_.awaitHost(); }
  // The host reads CD audio itself: nothing is missed, nothing is said.
  void hostPlays() { gate_.hostPlays(); }

 private:
  void tellIfMissed(OwnOutputGate::Clock::time_point now);

  std::string why_;
  PlayerUnavailableNotice& notice_;
  OwnOutputGate gate_;
  bool played_ = false;
};

}  // namespace kestrum
