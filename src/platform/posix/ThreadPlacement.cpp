/*
 * Remembers the processors the constructing thread may run on, moves a helper thread off the
 * caller's current one, and can give a thread the full set back. If the set could not be read,
 * known_ is not set here and both methods do nothing.
 */
#include "platform/ThreadPlacement.h"

#include <pthread.h>
#include <sched.h>

#include <cstring>

namespace kestrum {

static_assert(sizeof(cpu_set_t) <= sizeof(std::array<unsigned char, 128>), "a processor set fits the bytes kept");

namespace {

cpu_set_t asSet(const std::array<unsigned char, 128>& bytes) {
  cpu_set_t set;
  std::memcpy(&set, bytes.data(), sizeof set);
  return set;
}

}  // namespace

ThreadPlacement::ThreadPlacement() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) == 0) {
    std::memcpy(allowed_.data(), &set, sizeof set);
    known_ = true;
  }
}

// A hint only: the caller may itself be moved right after sched_getcpu answers.
void ThreadPlacement::keepOffCallersProcessor(std::thread& helper) const {
  const int current = sched_getcpu();
  if (!known_ || current < 0 || current >= CPU_SETSIZE || !helper.joinable()) return;
  cpu_set_t set = asSet(allowed_);
  // With processors 0 to 3 allowed and the caller on 2, the helper gets 0, 1 and 3.
  CPU_CLR(current, &set);
  if (CPU_COUNT(&set) == 0) return;  // one processor only: nowhere else to go
  (void)pthread_setaffinity_np(helper.native_handle(), sizeof set, &set);
}

void ThreadPlacement::restoreOnThisThread() const {
  if (!known_) return;
  const cpu_set_t set = asSet(allowed_);
  (void)pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

}  // namespace kestrum
