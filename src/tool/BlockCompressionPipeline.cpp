/*
 * Passes blocks round a ring of slots between one calling thread and a pool of workers. Growing
 * counters, taken modulo the slot count, pick the slot: submit publishes one, a worker claims it
 * through started_, and oldest waits for its done flag. The mutex guards that handover, while the
 * compression itself runs outside it.
 */
#include "tool/BlockCompressionPipeline.h"

#include <system_error>

namespace kestrum {

BlockCompressionPipeline::BlockCompressionPipeline(CompressBlockFunction compress, unsigned workers, size_t depth,
                                                   size_t rawCapacity, size_t packedCapacity)
    : BlockCompressionPipeline(
          [compress](unsigned, const uint8_t* raw, uint32_t rawSize, uint8_t* packed, uint32_t& packedSize) {
            compress(raw, packed, rawSize, packedSize);
          },
          workers, depth, rawCapacity, packedCapacity) {}

BlockCompressionPipeline::BlockCompressionPipeline(Compress compress, unsigned workers, size_t depth,
                                                   size_t rawCapacity, size_t packedCapacity)
    : compress_(std::move(compress)), slots_(depth == 0 ? 1 : depth) {
  for (auto& slot : slots_) {
    slot.raw.resize(rawCapacity);
    slot.packed.resize(packedCapacity);
  }
  for (unsigned i = 0; i < (workers == 0 ? 1 : workers); ++i) {
    try {
      workers_.emplace_back([this, i] { work(i); });
    } catch (const std::system_error&) {
      // With no worker at all oldest would wait forever, so a failure to start the first one is
      // raised.
      if (workers_.empty()) throw;
      break;  // fewer workers do the same work
    }
  }
}

BlockCompressionPipeline::~BlockCompressionPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void BlockCompressionPipeline::submit(uint32_t rawSize) {
  // No worker can claim this slot before published_ rises, so it is prepared without the lock. The
  // caller must have seen full() false: with 4 slots, block 5 (counted from 0) reuses slot 1.
  Slot& slot = slots_[submitted_ % slots_.size()];
  slot.rawSize = rawSize;
  slot.packedSize = static_cast<uint32_t>(slot.packed.size());
  slot.error = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot.done = false;
    published_ = ++submitted_;
  }
  work_.notify_one();
}

const uint8_t* BlockCompressionPipeline::oldest(uint32_t& packedSize) {
  // Needs a block in flight, as only submit clears done. After an error the block still has to be
  // popped.
  Slot& slot = slots_[taken_ % slots_.size()];
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return slot.done; });
  }
  if (slot.error) std::rethrow_exception(slot.error);
  packedSize = slot.packedSize;
  return slot.packed.data();
}

void BlockCompressionPipeline::work(unsigned worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || started_ < published_; });
    // Tested before claiming, so blocks submitted but not yet started are dropped at shutdown.
    if (stopping_) return;
    Slot& slot = slots_[started_++ % slots_.size()];
    lock.unlock();
    try {
      compress_(worker, slot.raw.data(), slot.rawSize, slot.packed.data(), slot.packedSize);
    } catch (...) {
      // An exception leaving the thread's function would end the process.
      slot.error = std::current_exception();
    }
    lock.lock();
    slot.done = true;
    done_.notify_all();
  }
}

}  // namespace kestrum
