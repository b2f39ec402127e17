#pragma once
// A mutex that admits its waiters in the order they came. std::mutex lets a thread that
// unlocks and locks again at once (a host reading sector after sector of one file) take it
// back before a waiting thread wakes, for as long as it keeps doing so: a source that several
// threads decode from (a CHD, one file for the whole disc) takes this one, so that a CD audio
// read or the read-ahead waits for at most the decodes that were already waiting before it.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kestrum {

class FairMutex {
 public:
  void lock() {
    std::unique_lock<std::mutex> hold(mutex_);
    const uint64_t ticket = next_++;
    turn_.wait(hold, [&] { return serving_ == ticket; });
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      ++serving_;
    }
    turn_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  uint64_t next_ = 0;
  uint64_t serving_ = 0;
};

}  // namespace kestrum
