/*
 * Settles who sounds the audio through one atomic verdict and the last play's time, without a
 * lock. Waiting starts in awaitHost, played restarts its clock, and hostCalled or output can end
 * it for the player.
 */
#include "audio/OwnOutputGate.h"

namespace kestrum {

namespace {
int64_t ticks(OwnOutputGate::Clock::time_point t) { return t.time_since_epoch().count(); }
}  // namespace

void OwnOutputGate::awaitHost() {
  Output expected = Output::player;
  // Fails on a host verdict, which therefore stays.
  verdict_.compare_exchange_strong(expected, Output::waiting);
}

void OwnOutputGate::hostPlays() { verdict_.store(Output::host); }

void OwnOutputGate::played(Clock::time_point now) { playedAt_.store(ticks(now)); }

void OwnOutputGate::hostCalled(Clock::time_point now) {
  if (verdict_.load() != Output::waiting) return;
  const int64_t played = playedAt_.load();
  // A call 499 ms after the play decides nothing; at 500 ms the player gets the sound.
  if (played == kNotPlayed || ticks(now) - played < kHostGrace.count()) return;
  Output expected = Output::waiting;
  verdict_.compare_exchange_strong(expected, Output::player);
}

OwnOutputGate::Output OwnOutputGate::output(Clock::time_point now) {
  Output current = verdict_.load();
  if (current != Output::waiting) return current;
  const int64_t played = playedAt_.load();
  if (played == kNotPlayed || ticks(now) - played < kQuietHost.count()) return current;
  // A host that reads audio at this very moment wins: only a waiting verdict is replaced.
  verdict_.compare_exchange_strong(current, Output::player);
  // A successful exchange leaves current at waiting, so the verdict is loaded again.
  return verdict_.load();
}

}  // namespace kestrum
