#include "plugin/DiscCall.h"

#include <atomic>
#include <shared_mutex>

#include "plugin/CDInterface.h"

namespace kestrum {

namespace {

std::shared_mutex& access() {
  static std::shared_mutex lock;
  return lock;
}

// Changes waiting or running: a shared call that sees one answers as without a disc, so that a
// change never waits behind calls that keep coming.
std::atomic<int> changes{0};

// The changes this thread is inside (a message loop inside one may call an export again).
// Trivial, so that it pins no module on Windows.
thread_local int changesHere = 0;

}  // namespace

CDInterface* enterShared(bool& locked) {
  locked = false;
  if (changesHere > 0) return openDisc;  // this thread holds the disc already
  if (changes.load(std::memory_order_acquire) > 0) return nullptr;
  if (!access().try_lock_shared()) {
    if (changes.load(std::memory_order_acquire) > 0) return nullptr;
    access().lock_shared();  // only a try that failed without reason waits here
  }
  if (changes.load(std::memory_order_acquire) > 0) {
    access().unlock_shared();
    return nullptr;
  }
  locked = true;
  return openDisc;
}

void leaveShared(bool locked) {
  if (locked) access().unlock_shared();
}

void enterExclusive() {
  if (changesHere++ > 0) return;
  changes.fetch_add(1, std::memory_order_acq_rel);
  access().lock();
}

void leaveExclusive() {
  if (--changesHere > 0) return;
  access().unlock();
  changes.fetch_sub(1, std::memory_order_acq_rel);
}

}  // namespace kestrum
