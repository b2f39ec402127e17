#pragma once
// Blocks compressed on a pool of worker threads while the caller reads the next blocks and
// writes the finished ones in order. The caller's thread is the one reader and the one
// writer: it fills the raw buffer of the next slot, submits it, and takes the oldest block
// once it is compressed. The workers live as long as the pipeline and take blocks in the
// order they were submitted; several blocks are in flight at once. Each block is compressed
// on its own, so the output is the same bytes as compressing them one after another.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "codec/BlockCodec.h"

namespace kestrum {

class BlockCompressionPipeline {
 public:
  // Compresses rawSize bytes of raw into packed (packedSize: its capacity in, the bytes
  // stored out) on the worker numbered worker (0 to workers - 1, for state kept per worker).
  using Compress = std::function<void(unsigned worker, const uint8_t* raw, uint32_t rawSize, uint8_t* packed,
                                      uint32_t& packedSize)>;

  // depth: blocks in flight at most; rawCapacity and packedCapacity: bytes per block.
  BlockCompressionPipeline(Compress compress, unsigned workers, size_t depth, size_t rawCapacity,
                           size_t packedCapacity);
  // compress: a format's block compressor, run on the workers (all its state is per call).
  BlockCompressionPipeline(CompressBlockFunction compress, unsigned workers, size_t depth, size_t rawCapacity,
                           size_t packedCapacity);
  // Stops the workers (each finishes the block in hand) and waits for them.
  ~BlockCompressionPipeline();
  BlockCompressionPipeline(const BlockCompressionPipeline&) = delete;
  BlockCompressionPipeline& operator=(const BlockCompressionPipeline&) = delete;

  bool full() const { return submitted_ - taken_ == slots_.size(); }
  bool empty() const { return submitted_ == taken_; }
  // The raw buffer of the next block to submit (when not full).
  uint8_t* nextRaw() { return slots_[submitted_ % slots_.size()].raw.data(); }
  // Hands the next block, rawSize bytes of its raw buffer, to the workers.
  void submit(uint32_t rawSize);
  // Waits for the oldest block in flight and returns its stored bytes (packedSize bytes, valid
  // until pop). A failure of its compression is raised here, as the codec raised it.
  const uint8_t* oldest(uint32_t& packedSize);
  // The raw bytes of the oldest block in flight (valid until pop).
  const uint8_t* oldestRaw() const { return slots_[taken_ % slots_.size()].raw.data(); }
  // Frees the oldest block's slot.
  void pop() { ++taken_; }

 private:
  struct Slot {
    std::vector<uint8_t> raw, packed;
    uint32_t rawSize = 0, packedSize = 0;
    std::exception_ptr error;
    bool done = false;
  };
  void work(unsigned worker);

  Compress compress_;
  std::vector<Slot> slots_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable work_;   // a block was submitted, or the pipeline stops
  std::condition_variable done_;   // a block was compressed
  uint64_t submitted_ = 0;         // blocks handed over (caller's thread)
  uint64_t started_ = 0;           // blocks a worker has taken (under mutex_)
  uint64_t taken_ = 0;             // blocks the caller has popped (caller's thread)
  uint64_t published_ = 0;         // submitted_ as the workers see it (under mutex_)
  bool stopping_ = false;
};

}  // namespace kestrum
