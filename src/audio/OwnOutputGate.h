#pragma once
// Who sounds a disc's CD audio: the player, or the host itself. A host that reads CD audio
// (CDRreadCDDA) mixes it into its own sound, and the player must then stay silent, or every
// track is heard twice. Once told to await the host, each play stays silent, its position
// held, until the host has shown which it is:
// - it reads CD audio: the host sounds it, for the rest of the disc;
// - it calls in (asks the drive status) at least kHostGrace after the play without having
//   read CD audio: the player sounds it, from the held position on;
// - it calls nothing at all for kQuietHost after the play: the player sounds it too.
// The first two are decided on the host's thread in the order of its calls, so a host that
// reads CD audio right after a play is never overlapped, however slowly its thread runs.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace kestrum {

class OwnOutputGate {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Output : int { player, waiting, host };

  static constexpr Clock::duration kHostGrace = std::chrono::milliseconds(500);
  static constexpr Clock::duration kQuietHost = std::chrono::seconds(5);

  // From now on a play waits for the host, unless the host already plays audio itself.
  void awaitHost();
  // The host reads CD audio itself: silent from now on.
  void hostPlays();
  // A play request (host thread): while undecided, the waiting starts again from now.
  void played(Clock::time_point now);
  // Any other call of the host about playback (host thread); nothing is decided before a play.
  void hostCalled(Clock::time_point now);
  // Who sounds the audio now (audio thread; decides for a quiet host).
  Output output(Clock::time_point now);

 private:
  std::atomic<Output> verdict_{Output::player};
  static constexpr int64_t kNotPlayed = INT64_MIN;
  std::atomic<int64_t> playedAt_{kNotPlayed};  // Clock ticks of the last play
};

}  // namespace kestrum
