// Who sounds CD audio, decided from the host's calls in order and from the clock given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/OwnOutputGate.h"

namespace kestrum {
namespace {

using Output = OwnOutputGate::Output;
using std::chrono::milliseconds;

// One step at a time in milliseconds from a start: a call, then who sounds the audio after it.
struct Step {
  // audioThread makes no call that reports anything to the gate; it only asks for the output at
  // that time.
  enum Call { await, play, hostCall, hostReads, audioThread } call;
  int atMs;
  Output then;
};

// In the fifth case the second play, at 4000, restarts both limits: the call at 4400 comes 400 ms
// after it and decides nothing, 8999 is one millisecond short of five seconds, and the call at
// 4500 reaches the 500 ms grace and gives the audio to the player.
TEST(OwnOutputGate, DecidesFromTheHostsCallsInOrder) {
  const auto P = Output::player, W = Output::waiting, H = Output::host;
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"a player alone sounds at once", {{Step::play, 0, P}, {Step::audioThread, 1, P}}},
      {"a host that reads CD audio right after the play is never overlapped, however late it reads",
       {{Step::await, 0, W}, {Step::play, 0, W}, {Step::audioThread, 4900, W}, {Step::hostReads, 4999, H},
        {Step::hostCall, 9000, H}, {Step::audioThread, 60000, H}, {Step::play, 60001, H}}},
      {"calls within the grace decide nothing; the first one after it gives the audio to the player",
       {{Step::await, 0, W}, {Step::play, 0, W}, {Step::hostCall, 10, W}, {Step::hostCall, 499, W},
        {Step::audioThread, 4000, W}, {Step::hostCall, 500, P}, {Step::play, 7000, P}}},
      {"nothing is decided before a play", {{Step::await, 0, W}, {Step::hostCall, 100000, W}, {Step::play, 200000, W}}},
      {"a new play starts the waiting again",
       {{Step::await, 0, W}, {Step::play, 0, W}, {Step::play, 4000, W}, {Step::hostCall, 4400, W},
        {Step::audioThread, 8999, W}, {Step::hostCall, 4500, P}}},
      {"a host quiet for five seconds after a play leaves it to the player",
       {{Step::await, 0, W}, {Step::play, 0, W}, {Step::audioThread, 4999, W}, {Step::audioThread, 5000, P}}},
      {"a host that starts reading while the player sounds silences it",
       {{Step::play, 0, P}, {Step::hostReads, 100, H}, {Step::await, 200, H}, {Step::play, 300, H}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OwnOutputGate gate;
    // The times are computed and no real clock is read, so the steps need no waiting and may even
    // go back, as from 4000 to 500 in the third case.
    const OwnOutputGate::Clock::time_point start{std::chrono::hours(1)};
    int index = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE("step " + std::to_string(++index));
      const auto at = start + milliseconds(step.atMs);
      switch (step.call) {
        case Step::await:
          // awaitHost and hostPlays take no time, so atMs has no effect on their steps.
          gate.awaitHost();
          break;
        case Step::play:
          gate.played(at);
          break;
        case Step::hostCall:
          gate.hostCalled(at);
          break;
        case Step::hostReads:
          gate.hostPlays();
          break;
        case Step::audioThread:
          break;
      }
      // The audio thread looks at the same moment (for a quiet host, only it decides).
      const Output seen = gate.output(step.call == Step::audioThread ? at : start);
      // As integers, both values are readable in a failure message.
      EXPECT_EQ(static_cast<int>(seen), static_cast<int>(step.then));
    }
  }
}

}  // namespace
}  // namespace kestrum
