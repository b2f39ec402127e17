#include "image/DecodeAheadWorker.h"

#include <cstring>
#include <set>
#include <system_error>

#include "base/Exception.h"
#include "base/CDTime.h"
#include "platform/SharedLibrary.h"

namespace kestrum {

namespace {

constexpr size_t kRememberedFailures = 16;

// Every worker alive, so that unloading the library stops their threads even when their
// readers are never destroyed (a disc left open, dropped by CDRinit). Never destroyed itself:
// workers may deregister during the static destruction that runs at unloading.
struct Registry {
  std::mutex mutex;
  std::set<DecodeAheadWorker*> workers;
};
Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

struct StopWorkersAtUnload {
  ~StopWorkersAtUnload() {
    // Held while a disc is open (Windows), the library is unloaded only as the process ends:
    // its threads are gone, perhaps holding a worker's lock, and nothing needs stopping.
    if (thisLibraryHeld()) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (DecodeAheadWorker* worker : r.workers) worker->stop();
  }
} stopWorkersAtUnload;

}  // namespace

// Stops the worker's decoding once its block is no longer wanted. Reads one flag: no lock.
class DecodeAheadWorker::AbandonCheck final : public BlockStreamDecoder::Progress {
 public:
  explicit AbandonCheck(const std::atomic<bool>& abandon) : abandon_(abandon) {}
  void ready(uint32_t) override {
    if (abandon_.load(std::memory_order_relaxed)) throw Abandoned{};
  }

 private:
  const std::atomic<bool>& abandon_;
};

namespace {

// The caller's thread decodes a block to its end: nothing to tell on the way.
class NoProgress final : public BlockStreamDecoder::Progress {
 public:
  void ready(uint32_t) override {}
};

// A failure, raised on the reader's thread as the codec raised it.
[[noreturn]] void raiseOnReaderThread(const std::exception_ptr& error) { std::rethrow_exception(error); }

// Why a block that decoded without complaint is still damaged: every block but the last
// restores exactly blockBytes, the last at least one byte. Empty when it is sound.
std::string blockLengthFault(uint32_t restored, uint32_t blockBytes, bool lastBlock) {
  if (!lastBlock && restored != blockBytes) {
    return "it restores " + std::to_string(restored) + " bytes, not the " + std::to_string(blockBytes) + " of a block";
  }
  if (restored == 0) return "it restores nothing";
  return "";
}

// Raises the one damaged-block error, naming the block's sectors; fault is the reason.
[[noreturn]] void throwDamagedBlock(const std::string& fileName, uint32_t block, uint32_t sectorsPerBlock,
                                    bool lastBlock, const std::string& fault) {
  const CDTime first = CDTime::fromFrames(kLeadInFrames + block * sectorsPerBlock);
  const std::string sectors =
      lastBlock ? "sectors from " + first.msfText()
                : "sectors " + first.msfText() + " to " + (first + CDTime::fromFrames(sectorsPerBlock - 1)).msfText();
  throwError(site::damagedBlock, "Damaged block " + std::to_string(block) + " (" + sectors + ") of " + fileName, fault);
}

}  // namespace

DecodeAheadWorker::Scratch::Scratch(BlockFormat format, uint32_t sectorsPerBlock)
    : decoder(format), packed(size_t{sectorsPerBlock + 1} * kSectorSize) {}

DecodeAheadWorker::DecodeAheadWorker(ImageFile& file, const std::vector<uint32_t>& offsets, BlockFormat format,
                                     uint32_t sectorsPerBlock, uint32_t keptBlocks)
    : file_(file),
      offsets_(offsets),
      sectorsPerBlock_(sectorsPerBlock),
      workerScratch_(format, sectorsPerBlock),
      callerScratch_(format, sectorsPerBlock),
      slots_(keptBlocks < 3 ? 3 : keptBlocks) {
  // Every buffer is written once here, so that no call of the reader meets fresh memory.
  for (auto& slot : slots_) slot.raw.resize(size_t{sectorsPerBlock_} * kSectorSize);
  failed_.reserve(kRememberedFailures);
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().workers.insert(this);
  }
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    stopping_ = true;  // no thread: every block is decoded on the caller's thread
  }
}

DecodeAheadWorker::~DecodeAheadWorker() {
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().workers.erase(this);
  }
  stop();
}

void DecodeAheadWorker::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    abandon_ = true;
  }
  workerWake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

uint64_t DecodeAheadWorker::blocksDecoded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return decoded_;
}

uint64_t DecodeAheadWorker::blocksDecodedByCaller() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return decodedByCaller_;
}

uint64_t DecodeAheadWorker::partsHandedOver() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handedOver_;
}

DecodeAheadWorker::Slot* DecodeAheadWorker::find(uint32_t block) {
  for (auto& slot : slots_)
    if (slot.block == block && slot.state != State::empty) return &slot;
  return nullptr;
}

DecodeAheadWorker::Slot* DecodeAheadWorker::victim() {
  Slot* best = nullptr;
  for (auto& slot : slots_) {
    if (&slot == pinned_ || &slot == busy_ || &slot == ahead_ || &slot == callerBusy_) continue;
    if (slot.state == State::empty) return &slot;
    if (!best || slot.lastUse < best->lastUse) best = &slot;
  }
  return best;
}

void DecodeAheadWorker::releaseAhead() {
  if (!ahead_) return;
  ahead_->state = State::empty;
  ahead_->block = kNone;
  ahead_ = nullptr;
}

void DecodeAheadWorker::prefetch(uint32_t block) {
  if (stopping_ || block + 1 >= offsets_.size() || find(block) || ahead_) return;
  if (Slot* slot = victim()) {
    slot->block = block;
    slot->state = State::queued;
    slot->error = nullptr;
    ahead_ = slot;
    workerWake_.notify_one();
  }
}

const uint8_t* DecodeAheadWorker::acquire(uint32_t block, uint32_t* restored) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (const auto& [failedBlock, error] : failed_) {
    if (failedBlock == block) {
      const std::exception_ptr known = error;
      lock.unlock();
      raiseOnReaderThread(known);
    }
  }
  Slot* slot = find(block);
  if (slot && slot == busy_) {
    // The worker is on it already: its decoding has a head start.
    // Given up (the worker stopped, or the block was abandoned), the slot may be taken for
    // another block before this thread wakes, even decoded: then it is not this block's.
    settled_.wait(lock, [&] { return slot->block != block || slot->state != State::decoding; });
    if (slot->block != block || slot->state == State::empty) slot = nullptr;  // decode it here
  }
  if (!slot || slot->state == State::queued) {
    if (slot) {
      ahead_ = nullptr;  // queued ahead and not started: decoded here instead
    } else {
      releaseAhead();
      if (busy_) abandon_ = true;  // the worker's block is not wanted now: its core is ours
      pinned_ = nullptr;
      slot = victim();  // with three slots there is always one: neither the worker's nor queued
      slot->block = block;
    }
    decodeHere(*slot, lock);
  }
  if (slot->state == State::failed) {
    const std::exception_ptr error = slot->error;
    slot->error = nullptr;
    slot->state = State::empty;
    slot->block = kNone;
    if (pinned_ == slot) pinned_ = nullptr;
    if (failed_.size() == kRememberedFailures) failed_.erase(failed_.begin());
    failed_.emplace_back(block, error);
    lock.unlock();
    raiseOnReaderThread(error);
  }
  pinned_ = slot;
  slot->lastUse = ++clock_;
  // Entering a block starts the next one at once, so that it is ready long before it is needed
  // (and the worker goes on to the one after).
  prefetch(block + 1);
  if (restored) *restored = slot->restored;
  return slot->raw.data();
}

void DecodeAheadWorker::decodeHere(Slot& slot, std::unique_lock<std::mutex>& lock) {
  callerBusy_ = &slot;
  NoProgress progress;
  decodeUnlocked(slot, callerScratch_, progress, this, lock);
  callerBusy_ = nullptr;
  if (slot.state == State::ready) ++decodedByCaller_;
}

void DecodeAheadWorker::decodeUnlocked(Slot& slot, Scratch& scratch, BlockStreamDecoder::Progress& progress,
                                       BlockStreamDecoder::Helper* helper, std::unique_lock<std::mutex>& lock) {
  slot.state = State::decoding;
  slot.error = nullptr;
  const uint32_t block = slot.block;
  lock.unlock();
  State outcome = State::ready;
  uint32_t restored = 0;
  std::exception_ptr error;
  try {
    restored = decodeBlock(block, slot.raw, scratch, progress, helper);
  } catch (const Abandoned&) {
    outcome = State::empty;
  } catch (...) {
    outcome = State::failed;
    error = std::current_exception();
  }
  lock.lock();
  settle(slot, outcome, restored, error);
}

void DecodeAheadWorker::settle(Slot& slot, State outcome, uint32_t restored, std::exception_ptr error) {
  slot.state = outcome;
  slot.restored = restored;
  slot.error = std::move(error);
  if (outcome == State::empty) slot.block = kNone;
  if (outcome == State::ready) ++decoded_;
}

bool DecodeAheadWorker::post(Job& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Busy with a block that is still wanted, the worker would begin the job only after it.
    if (stopping_ || helpWanted_ || (busy_ && !abandon_)) return false;
    helpWanted_ = &job;
    ++handedOver_;
  }
  // Woken on the caller's processor, the worker would only take turns with the caller.
  placement_.keepOffCallersProcessor(thread_);
  workerWake_.notify_one();
  return true;
}

void DecodeAheadWorker::finish(Job& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (helpWanted_ == &job) {
    // Not begun (the worker is still leaving a block, or stopped): quicker done here.
    helpWanted_ = nullptr;
    lock.unlock();
    job.run();
    return;
  }
  settled_.wait(lock, [&] { return helping_ != &job; });
}

void DecodeAheadWorker::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workerWake_.wait(lock, [&] { return stopping_ || ahead_ || helpWanted_; });
    if (stopping_) return;
    if (Job* job = helpWanted_) {
      helping_ = job;
      helpWanted_ = nullptr;
      lock.unlock();
      job->run();
      placement_.restoreOnThisThread();
      lock.lock();
      helping_ = nullptr;
      settled_.notify_all();
      continue;
    }
    Slot& slot = *ahead_;
    ahead_ = nullptr;
    busy_ = &slot;
    abandon_ = false;
    const uint32_t block = slot.block;
    AbandonCheck progress(abandon_);
    decodeUnlocked(slot, workerScratch_, progress, nullptr, lock);
    busy_ = nullptr;
    settled_.notify_all();
    // Two blocks ahead of the reader: a worker held up for a while (a loaded machine) still
    // has the next block ready when the reader gets there.
    if (slot.state == State::ready && pinned_ && pinned_->block + 1 == block) {
      slot.lastUse = ++clock_;  // kept before older blocks
      prefetch(block + 1);
    }
  }
}

uint32_t DecodeAheadWorker::decodeBlock(uint32_t block, std::vector<uint8_t>& raw, Scratch& scratch,
                                        BlockStreamDecoder::Progress& progress, BlockStreamDecoder::Helper* helper) {
  static const std::string kNoName;
  const std::string& fileName = file_.parts().empty() ? kNoName : file_.parts().front().name;
  const uint32_t start = offsets_[block];
  const uint32_t storedSize = offsets_[block + 1] - start;  // checked against the buffer at open
  ImageFile::ReadFault readFault;
  const size_t got = file_.readAt(start, scratch.packed.data(), storedSize, &readFault);
  if (got != storedSize) {
    // The data file shrank or failed since it was opened: never decode what is not there.
    throwError(site::compressedBlockUnreadable, "Cannot read file: " + fileName,
               "block " + std::to_string(block) +
                   (readFault.occurred ? " cannot be read: " + readFault.reason : " is cut short"));
  }
  uint32_t restored = static_cast<uint32_t>(raw.size());
  std::string fault;
  try {
    scratch.decoder.decode(raw.data(), scratch.packed.data(), storedSize, restored, progress, helper);
  } catch (const Exception& e) {
    fault = e.summary();  // the codec's own text becomes the detail of the damaged-block error
  }
  const bool lastBlock = size_t{block} + 2 == offsets_.size();
  if (fault.empty()) fault = blockLengthFault(restored, static_cast<uint32_t>(raw.size()), lastBlock);
  if (!fault.empty()) throwDamagedBlock(fileName, block, sectorsPerBlock_, lastBlock, fault);
  // A block shorter than S sectors leaves the rest without data of its own.
  if (restored < raw.size()) std::memset(raw.data() + restored, 0, raw.size() - restored);
  return restored;
}

}  // namespace kestrum
