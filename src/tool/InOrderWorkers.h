#pragma once
// Items 0, 1, 2, ... done on worker threads ahead of one reader and handed over in order (a
// tool's decoders: a disc's runs, a CHD's hunks). Each item is done into one of a ring of
// slots, a few per worker; a worker takes the next item once a slot is free, that is once the
// reader has let go of the item that slot held. What a slot holds is the caller's: work(worker,
// item, slot) fills slot number `slot` with `item`. An item whose work raised raises the same
// error when the reader waits for it, and the items after it still come.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kestrum {

class InOrderWorkers {
 public:
  using Work = std::function<void(unsigned worker, uint64_t item, size_t slot)>;

  // items: how many there are; slots: workers * slotsPerWorker (one being done, the others
  // waiting to be read). Nothing runs until start.
  InOrderWorkers(uint64_t items, unsigned workers, size_t slotsPerWorker);
  // Stops the workers (each finishes the item in hand) and waits for them.
  ~InOrderWorkers();
  InOrderWorkers(const InOrderWorkers&) = delete;
  InOrderWorkers& operator=(const InOrderWorkers&) = delete;

  size_t slots() const { return state_.size(); }
  // Starts the workers on work, once the caller's slots are ready; the number started (fewer
  // when the system refuses a thread; 0: the caller does every item itself).
  unsigned start(Work work);

  // Waits until item is done and lets go of every item before it; the slot that holds it,
  // valid until the next call. None when item was let go already (the reader went past it):
  // the caller then does it itself. From one reader thread, once start gave a worker.
  std::optional<size_t> await(uint64_t item);

 private:
  struct SlotState {
    uint64_t item = UINT64_MAX;  // the item it holds, once taken
    bool done = false;
    std::exception_ptr error;
  };
  void run(unsigned worker);

  const uint64_t items_;
  const unsigned workers_;
  std::vector<SlotState> state_;
  Work work_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a slot was let go, or the workers stop
  std::condition_variable done_;  // an item was done
  uint64_t released_ = 0;         // items before this are let go
  uint64_t next_ = 0;             // the next item a worker takes
  bool stopping_ = false;
};

}  // namespace kestrum
