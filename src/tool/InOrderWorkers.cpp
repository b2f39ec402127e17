/*
 * Worker threads take item numbers from next_ under one mutex, do the work unlocked in slot item %
 * slot count, then record the outcome. The reader's await moves released_ forward, which frees
 * slots and wakes the workers.
 */
#include "tool/InOrderWorkers.h"

#include <algorithm>
#include <system_error>

namespace kestrum {

InOrderWorkers::InOrderWorkers(uint64_t items, unsigned workers, size_t slotsPerWorker)
    : items_(items), workers_(workers), state_(size_t{workers} * slotsPerWorker) {}

InOrderWorkers::~InOrderWorkers() {
  {
    // Set under the lock, so that a worker about to sleep on wake_ cannot miss the change.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

unsigned InOrderWorkers::start(Work work) {
  work_ = std::move(work);
  const unsigned wanted = state_.empty() || items_ == 0 ? 0 : workers_;
  for (unsigned w = 0; w < wanted; ++w) {
    try {
      threads_.emplace_back([this, w] { run(w); });
    } catch (const std::system_error&) {
      break;  // fewer workers do the same work
    }
  }
  return static_cast<unsigned>(threads_.size());
}

void InOrderWorkers::run(unsigned worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // With 6 slots and released_ at 4, items up to 9 may be taken; item 10 would overwrite slot 4,
    // which still holds item 4.
    wake_.wait(lock, [&] { return stopping_ || next_ >= items_ || next_ < released_ + state_.size(); });
    if (stopping_ || next_ >= items_) return;
    const uint64_t item = next_++;
    const size_t slot = static_cast<size_t>(item % state_.size());
    state_[slot].item = item;
    state_[slot].done = false;
    lock.unlock();
    std::exception_ptr error;
    try {
      work_(worker, item, slot);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    state_[slot].error = error;
    state_[slot].done = true;
    done_.notify_all();
  }
}

std::optional<size_t> InOrderWorkers::await(uint64_t item) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (item < released_) return std::nullopt;
  const auto isDone = [&](uint64_t k) {
    const SlotState& s = state_[static_cast<size_t>(k % state_.size())];
    return s.item == k && s.done;
  };
  // The items in hand before it finish first: their slots are about to be taken again.
  for (uint64_t k = released_; k < std::min(item, next_); ++k) done_.wait(lock, [&] { return isDone(k); });
  released_ = item;
  // A reader that jumps ahead skips items not yet taken: awaiting 9 with next_ at 5 leaves 5 to 8
  // undone.
  next_ = std::max(next_, released_);
  wake_.notify_all();
  done_.wait(lock, [&] { return isDone(item); });
  const size_t slot = static_cast<size_t>(item % state_.size());
  // The error stays in the slot, so awaiting the same item again raises it again.
  if (state_[slot].error) std::rethrow_exception(state_[slot].error);
  return slot;
}

}  // namespace kestrum
