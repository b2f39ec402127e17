/*
 * A changed disc arms a cycle that later status calls carry through open to closed, each step
 * under the mutex.
 */
#include "plugin/Lid.h"

namespace kestrum {

void Lid::discChanged() {
  std::lock_guard<std::mutex> hold(mutex_);
  state_ = State::pending;
  polls_ = 0;
}

void Lid::reset() {
  std::lock_guard<std::mutex> hold(mutex_);
  state_ = State::closed;
  polls_ = 0;
}

bool Lid::shellOpenAt(Clock::time_point now) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (state_ == State::closed) return false;
  if (state_ == State::pending) {
    state_ = State::open;
    openedAt_ = now;
    polls_ = 0;
  }
  // Both must hold: calls at 0, 1 and 2 s read open, one at 2.5 s closed.
  if (polls_ >= kLidOpenPolls && now - openedAt_ >= kLidOpenTime) {
    state_ = State::closed;
    return false;
  }
  ++polls_;
  return true;
}

Lid& driveLid() {
  static Lid lid;
  return lid;
}

}  // namespace kestrum
