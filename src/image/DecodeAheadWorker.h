#pragma once
// Decoding ahead for a compressed track, on a thread of its own. While the reader serves
// sectors from one block, the worker decodes the next one; on a jump the reader waits until
// the block is decoded whole and found sound (a block whose stream ends early or runs on into
// the next block shows only at its end, and none of its sectors may be served). A few
// decoded blocks are kept, so that going back to a block does not decode it again.
//
// The worker owns its buffers: one slot per kept block, one stored block, the codec state.
// Nothing is allocated per block. A block that fails to decode raises, on the call that needs
// it, one damaged-block error (the codec's text its reason), and so does every later call
// that needs it: the failure is remembered (for the last few failed blocks).
//
// One thread (the reader's) calls acquire. Destruction stops the thread; so does the library's
// unloading for any worker still alive then, and a stopped worker decodes on the caller's
// thread.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "codec/BlockCodec.h"
#include "codec/BlockStreamDecoder.h"
#include "image/ImageFile.h"

namespace kestrum {

// Why a block that decoded without complaint is still damaged: every block but the last
// restores exactly blockBytes, the last at least one byte. Empty when it is sound.
std::string blockLengthFault(uint32_t restored, uint32_t blockBytes, bool lastBlock);
// Raises the one damaged-block error, naming the block's sectors; fault is the reason.
[[noreturn]] void throwDamagedBlock(const std::string& fileName, uint32_t block, uint32_t sectorsPerBlock,
                                    bool lastBlock, const std::string& fault);

class DecodeAheadWorker {
 public:
  // file and offsets (block i at offsets[i] to offsets[i + 1]) stay with the reader, which
  // outlives the worker and no longer changes them. keptBlocks: 3 or more.
  DecodeAheadWorker(ImageFile& file, const std::vector<uint32_t>& offsets, BlockFormat format, uint32_t keptBlocks);
  ~DecodeAheadWorker();
  DecodeAheadWorker(const DecodeAheadWorker&) = delete;
  DecodeAheadWorker& operator=(const DecodeAheadWorker&) = delete;

  struct View {
    const uint8_t* sectors;  // the block's sectors, S x 2352 bytes when complete
    uint32_t readySectors;   // the sectors at the front that are final (S once complete)
  };
  // Block `block` with at least its sector `sector` decoded. Valid until the next acquire.
  View acquire(uint32_t block, uint32_t sector);

  // Stops the thread; later acquires decode on the caller's thread. Joins.
  void stop();
  // For tests: blocks decoded so far (each counted once it is complete).
  uint64_t blocksDecoded() const;
  uint32_t keptBlocks() const { return static_cast<uint32_t>(slots_.size()); }

 private:
  enum class State { empty, queued, decoding, ready, failed };
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Slot {
    std::vector<uint8_t> raw;
    uint32_t block = kNone;
    State state = State::empty;
    uint32_t readyBytes = 0;
    std::exception_ptr error;
    uint64_t lastUse = 0;
  };
  class SlotProgress;
  struct Abandoned {};

  void run();
  // Decodes slot's block into it on this thread (the worker's, or the caller's once stopped).
  void decode(Slot& slot, std::unique_lock<std::mutex>& lock);
  Slot* find(uint32_t block);
  // The least recently used slot that nobody needs now; null when there is none.
  Slot* victim();
  void queue(Slot& slot, uint32_t block);
  void prefetch(uint32_t block);

  ImageFile& file_;
  const std::vector<uint32_t>& offsets_;
  const uint32_t sectorsPerBlock_;
  BlockStreamDecoder decoder_;
  std::vector<uint8_t> packed_;
  std::vector<Slot> slots_;

  mutable std::mutex mutex_;
  std::condition_variable workerWake_;  // a job was queued, or stop
  std::condition_variable progress_;    // a slot's ready bytes or state changed
  Slot* demand_ = nullptr;              // queued: the block the reader waits for
  Slot* ahead_ = nullptr;               // queued: the block after the reader's
  Slot* busy_ = nullptr;                // being decoded now
  bool abandon_ = false;                // busy_ is no longer wanted
  Slot* pinned_ = nullptr;              // the reader's window
  std::vector<std::pair<uint32_t, std::exception_ptr>> failed_;  // the last blocks that failed, oldest first
  uint64_t clock_ = 0;
  uint64_t decoded_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kestrum
