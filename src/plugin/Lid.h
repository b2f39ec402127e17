#pragma once
// The drive's lid as the host sees it in the status. A disc changed at a re-open is a lid
// cycle: from the first status asked after that open on, the shell reads open for at least
// kLidOpenTime and at least kLidOpenPolls status calls (whichever is later), then closed with
// the new disc in. A host that looks at the status only when its lid key is pressed
// (PCSX-Reloaded's F9) thus sees the whole cycle whenever the player presses it, and a game
// that waits for the lid sees it open and close.
//
// Reading it is a few instructions under a lock of its own, never held for anything else: the
// status may be asked from any thread without waiting for the disc.
#include <chrono>
#include <mutex>

namespace kestrum {

class Lid {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kLidOpenTime{2000};
  static constexpr unsigned kLidOpenPolls = 3;

  // Another disc is in the drive: the next status call opens the lid.
  void discChanged();
  // No cycle (a disc closed and the same one opened, or the library loaded).
  void reset();
  // For one status call made at now: true while the shell reads open.
  bool shellOpenAt(Clock::time_point now);
  bool shellOpen() { return shellOpenAt(Clock::now()); }

 private:
  enum class State { closed, pending, open };
  std::mutex mutex_;
  State state_ = State::closed;
  Clock::time_point openedAt_;
  unsigned polls_ = 0;
};

// The lid of the plug-in's one drive.
Lid& driveLid();

}  // namespace kestrum
