#pragma once
// Decoding ahead for a compressed track, on a thread of its own. When the reader enters a
// block, the worker decodes the next two, so that reading on never waits for a decoder. A
// block is served only once it is decoded whole and found sound (a block whose stream ends
// early or runs on into the next block shows only at its end, and none of its sectors may be
// served). On a jump to a block the worker is not decoding, the reader decodes it on its own
// thread: handing it over and waiting would cost more than it saves. A few decoded blocks are
// kept, so that going back to a block does not decode it again.
//
// The worker owns its buffers: one slot per kept block, and for each of the two threads that
// decode a stored-block buffer and the codec state. Nothing is allocated per block. A block
// that fails to decode raises, on the call that needs it, one damaged-block error (the codec's
// text its reason), and so does every later call that needs it: the failure is remembered
// (for the last few failed blocks).
//
// When the reader's thread decodes a block itself, the worker's thread helps with it where the
// codec allows (a .ebz block's bzip2 blocks restore in two runs at once).
//
// One thread (the reader's) calls acquire. No lock is held while a block is decoded.
// Destruction stops the thread; so does the library's unloading for any worker still alive
// then, and a stopped worker decodes on the caller's thread.
#include <atomic>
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
#include "platform/ThreadPlacement.h"

namespace kestrum {

class DecodeAheadWorker final : private BlockStreamDecoder::Helper {
 public:
  // file and offsets (block i at offsets[i] to offsets[i + 1]) stay with the reader, which
  // outlives the worker and no longer changes them. sectorsPerBlock: the reader's blocks, which
  // are the format's (a reader made for a test may have smaller ones). keptBlocks: 3 or more.
  DecodeAheadWorker(ImageFile& file, const std::vector<uint32_t>& offsets, BlockFormat format,
                    uint32_t sectorsPerBlock, uint32_t keptBlocks);
  ~DecodeAheadWorker();
  DecodeAheadWorker(const DecodeAheadWorker&) = delete;
  DecodeAheadWorker& operator=(const DecodeAheadWorker&) = delete;

  // Block `block`, decoded whole and sound: sectorsPerBlock x 2352 bytes (zeros after the end
  // of a short last block). Valid until the next acquire. restored: the bytes it restored.
  const uint8_t* acquire(uint32_t block, uint32_t* restored = nullptr);

  // Stops the thread; later acquires decode on the caller's thread. Joins.
  void stop();
  // For tests: blocks decoded so far on either thread (each counted once it is complete).
  uint64_t blocksDecoded() const;
  // For tests and benchmarks: of those, the blocks the caller's thread decoded itself.
  uint64_t blocksDecodedByCaller() const;
  // For tests and benchmarks: parts of the caller's blocks handed to the worker's thread (the
  // caller takes a part back when the worker has not begun it by the time it is needed).
  uint64_t partsHandedOver() const;
  uint32_t keptBlocks() const { return static_cast<uint32_t>(slots_.size()); }

 private:
  enum class State { empty, queued, decoding, ready, failed };
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Slot {
    std::vector<uint8_t> raw;
    uint32_t block = kNone;
    State state = State::empty;
    uint32_t restored = 0;  // bytes the block restored, once ready
    std::exception_ptr error;
    uint64_t lastUse = 0;
  };
  // What one decoding thread needs: the stored block and the codec state.
  struct Scratch {
    Scratch(BlockFormat format, uint32_t sectorsPerBlock);
    BlockStreamDecoder decoder;
    std::vector<uint8_t> packed;
  };
  class AbandonCheck;
  struct Abandoned {};

  void run();
  // Decodes block into raw with scratch, with no lock held; returns the bytes restored. Raises
  // what the block's damage or the file's failure gives, or Abandoned when progress says so.
  uint32_t decodeBlock(uint32_t block, std::vector<uint8_t>& raw, Scratch& scratch, BlockStreamDecoder::Progress& progress,
                       BlockStreamDecoder::Helper* helper);
  // The worker's thread as the helper of the caller's decoding.
  bool post(Job& job) override;
  void finish(Job& job) override;
  // Decodes slot's block on the caller's thread. Called and returns with lock held.
  void decodeHere(Slot& slot, std::unique_lock<std::mutex>& lock);
  // Decodes slot's block with the lock released and records the outcome (empty when given up).
  // Called and returns with lock held.
  void decodeUnlocked(Slot& slot, Scratch& scratch, BlockStreamDecoder::Progress& progress,
                      BlockStreamDecoder::Helper* helper, std::unique_lock<std::mutex>& lock);
  // Records the outcome of a decode of slot. With the lock held.
  void settle(Slot& slot, State outcome, uint32_t restored, std::exception_ptr error);
  Slot* find(uint32_t block);
  // The least recently used slot that nobody needs now; null when there is none.
  Slot* victim();
  void prefetch(uint32_t block);
  void releaseAhead();

  ImageFile& file_;
  const std::vector<uint32_t>& offsets_;
  const uint32_t sectorsPerBlock_;
  Scratch workerScratch_;
  Scratch callerScratch_;
  std::vector<Slot> slots_;

  mutable std::mutex mutex_;
  std::condition_variable workerWake_;  // a block was queued, or stop
  std::condition_variable settled_;     // the worker finished (or gave up) a block
  Slot* ahead_ = nullptr;               // queued: the block after the reader's
  Slot* busy_ = nullptr;                // being decoded by the worker now
  Slot* callerBusy_ = nullptr;          // being decoded on the caller's thread now
  std::atomic<bool> abandon_{false};    // busy_ is no longer wanted
  Job* helpWanted_ = nullptr;           // posted by the caller, not begun
  Job* helping_ = nullptr;              // being run by the worker now
  Slot* pinned_ = nullptr;              // the reader's window
  std::vector<std::pair<uint32_t, std::exception_ptr>> failed_;  // the last blocks that failed, oldest first
  uint64_t clock_ = 0;
  uint64_t decoded_ = 0;
  uint64_t decodedByCaller_ = 0;
  uint64_t handedOver_ = 0;
  bool stopping_ = false;
  ThreadPlacement placement_;  // for the part of a block the worker takes: beside the caller
  std::thread thread_;
};

}  // namespace kestrum
