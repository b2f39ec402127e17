#pragma once
// Where a helping thread runs. A thread woken to take half of a short piece of work from the
// thread that wakes it gains only if it runs beside that thread, on another processor. Linux
// often wakes it on the waker's own processor, where the two then take turns, and moves one of
// them only after some milliseconds, when the work is nearly done. Placement is a hint: the
// work and its outcome are the same wherever it runs.
#include <array>
#include <thread>

namespace kestrum {

class ThreadPlacement {
 public:
  // Remembers the processors the calling thread may use: those a thread it starts inherits.
  ThreadPlacement();

  // From the waking thread, before it wakes helper: helper may use those processors except
  // the one the waking thread runs on now. Nothing changes when that would leave none, or
  // where the system places a woken thread beside its waker by itself.
  void keepOffCallersProcessor(std::thread& helper) const;
  // From the helper's own thread, once the shared work is done: every remembered processor.
  void restoreOnThisThread() const;

 private:
  std::array<unsigned char, 128> allowed_{};  // the system's set of processors, as bytes
  bool known_ = false;
};

}  // namespace kestrum
