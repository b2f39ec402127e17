#include "tool/ChdHunkPrefetcher.h"

#include <cstring>

#include "chd/ChdFile.h"

namespace kestrum {

ChdHunkPrefetcher::ChdHunkPrefetcher(ChdFile& chd, std::vector<std::unique_ptr<ChdFile>> copies)
    : chd_(chd),
      copies_(std::move(copies)),
      count_(chd.header().hunkCount),
      perHunk_(chd.framesPerHunk()),
      hunkBytes_(chd.header().hunkBytes) {
  if (copies_.empty()) return;
  // Three hunks in flight for each worker, so that none waits for the caller.
  slots_.resize(copies_.size() * 3);
  for (Slot& slot : slots_) slot.bytes.resize(hunkBytes_);
  for (auto& copy : copies_) workers_.emplace_back([this, &copy] { work(*copy); });
}

ChdHunkPrefetcher::~ChdHunkPrefetcher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void ChdHunkPrefetcher::work(ChdFile& copy) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A slot is free once the caller has moved past the hunk it held.
    wake_.wait(lock, [&] { return stopping_ || next_ >= count_ || next_ < asked_ + slots_.size(); });
    if (stopping_ || next_ >= count_) return;
    const uint32_t h = next_++;
    Slot& slot = slots_[h % slots_.size()];
    lock.unlock();
    std::exception_ptr error;
    try {
      std::memcpy(slot.bytes.data(), copy.frame(uint64_t{h} * perHunk_), hunkBytes_);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    slot.error = error;
    slot.hunk = h;
    done_.notify_all();
  }
}

const uint8_t* ChdHunkPrefetcher::hunk(uint32_t h) {
  if (workers_.empty()) return chd_.frame(uint64_t{h} * perHunk_);
  Slot& slot = slots_[h % slots_.size()];
  std::unique_lock<std::mutex> lock(mutex_);
  asked_ = h;
  wake_.notify_all();
  done_.wait(lock, [&] { return slot.hunk == static_cast<int64_t>(h); });
  if (slot.error) std::rethrow_exception(slot.error);
  return slot.bytes.data();
}

}  // namespace kestrum
