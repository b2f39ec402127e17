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

// Publishes the bytes that come out of the decoder, and stops it when its block is abandoned.
class DecodeAheadWorker::SlotProgress final : public BlockStreamDecoder::Progress {
 public:
  SlotProgress(DecodeAheadWorker& worker, Slot& slot) : worker_(worker), slot_(slot) {}
  void ready(uint32_t bytes) override {
    {
      std::lock_guard<std::mutex> lock(worker_.mutex_);
      if (worker_.abandon_ && worker_.busy_ == &slot_) throw Abandoned{};
      slot_.readyBytes = bytes;
    }
    worker_.progress_.notify_all();
  }

 private:
  DecodeAheadWorker& worker_;
  Slot& slot_;
};

DecodeAheadWorker::DecodeAheadWorker(ImageFile& file, const std::vector<uint32_t>& offsets, BlockFormat format,
                                     uint32_t keptBlocks)
    : file_(file),
      offsets_(offsets),
      sectorsPerBlock_(sectorsPerBlock(format)),
      decoder_(format),
      packed_(size_t{sectorsPerBlock(format) + 1} * kSectorSize),
      slots_(keptBlocks < 3 ? 3 : keptBlocks) {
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

DecodeAheadWorker::Slot* DecodeAheadWorker::find(uint32_t block) {
  for (auto& slot : slots_)
    if (slot.block == block && slot.state != State::empty) return &slot;
  return nullptr;
}

DecodeAheadWorker::Slot* DecodeAheadWorker::victim() {
  Slot* best = nullptr;
  for (auto& slot : slots_) {
    if (&slot == pinned_ || &slot == busy_ || &slot == demand_ || &slot == ahead_) continue;
    if (slot.state == State::empty) return &slot;
    if (!best || slot.lastUse < best->lastUse) best = &slot;
  }
  return best;
}

void DecodeAheadWorker::queue(Slot& slot, uint32_t block) {
  slot.block = block;
  slot.state = State::queued;
  slot.readyBytes = 0;
  slot.error = nullptr;
}

void DecodeAheadWorker::prefetch(uint32_t block) {
  if (stopping_ || block + 1 >= offsets_.size() || find(block) || ahead_ || demand_) return;
  if (Slot* slot = victim()) {
    queue(*slot, block);
    ahead_ = slot;
    workerWake_.notify_one();
  }
}

namespace {

// A failure of the worker, raised on the reader's thread as the codec raised it.
[[noreturn]] void raiseOnReaderThread(const std::exception_ptr& error) { std::rethrow_exception(error); }

}  // namespace

DecodeAheadWorker::View DecodeAheadWorker::acquire(uint32_t block, uint32_t sector) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (const auto& [failedBlock, error] : failed_) {
    if (failedBlock == block) {
      const std::exception_ptr known = error;
      lock.unlock();
      raiseOnReaderThread(known);
    }
  }
  Slot* slot = find(block);
  if (!slot) {
    if (ahead_) {  // a block queued ahead and not started gives its slot back
      ahead_->state = State::empty;
      ahead_->block = kNone;
      ahead_ = nullptr;
    }
    if (busy_) abandon_ = true;  // whatever the worker does now, this comes first
    pinned_ = nullptr;
    slot = victim();  // with three slots there is always one: neither busy nor the reader's
    queue(*slot, block);
    if (stopping_) {
      decode(*slot, lock);
    } else {
      demand_ = slot;
      workerWake_.notify_one();
    }
  } else if (slot == ahead_) {
    // Queued ahead and not started: now the reader waits for it.
    if (busy_) abandon_ = true;
    ahead_ = nullptr;
    if (stopping_) {
      decode(*slot, lock);
    } else {
      demand_ = slot;
    }
  }
  pinned_ = slot;
  progress_.wait(lock, [&] {
    if (slot->state == State::ready || slot->state == State::failed) return true;
    // Abandoned before it began: queued again below. A block is served only once whole: a
    // stream that ends early or runs on into the next block shows only at its end, and its
    // front must never be served as this block.
    return slot->state == State::empty;
  });
  if (slot->state == State::empty) {
    lock.unlock();
    return acquire(block, sector);
  }
  if (slot->state == State::failed) {
    const std::exception_ptr error = slot->error;
    slot->error = nullptr;
    slot->state = State::empty;
    slot->block = kNone;
    pinned_ = nullptr;
    if (failed_.size() == kRememberedFailures) failed_.erase(failed_.begin());
    failed_.emplace_back(block, error);
    lock.unlock();
    raiseOnReaderThread(error);
  }
  slot->lastUse = ++clock_;
  prefetch(block + 1);
  const uint32_t ready = slot->state == State::ready ? sectorsPerBlock_ : slot->readyBytes / kSectorSize;
  return {slot->raw.data(), ready};
}

std::string blockLengthFault(uint32_t restored, uint32_t blockBytes, bool lastBlock) {
  if (!lastBlock && restored != blockBytes) {
    return "it restores " + std::to_string(restored) + " bytes, not the " + std::to_string(blockBytes) + " of a block";
  }
  if (restored == 0) return "it restores nothing";
  return "";
}

void throwDamagedBlock(const std::string& fileName, uint32_t block, uint32_t sectorsPerBlock, bool lastBlock,
                       const std::string& fault) {
  const CDTime first = CDTime::fromFrames(kLeadInFrames + block * sectorsPerBlock);
  const std::string sectors =
      lastBlock ? "sectors from " + first.msfText()
                : "sectors " + first.msfText() + " to " + (first + CDTime::fromFrames(sectorsPerBlock - 1)).msfText();
  throwError(site::damagedBlock, "Damaged block " + std::to_string(block) + " (" + sectors + ") of " + fileName, fault);
}

void DecodeAheadWorker::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workerWake_.wait(lock, [&] { return stopping_ || demand_ || ahead_; });
    if (stopping_) return;
    Slot* slot = demand_ ? demand_ : ahead_;
    (demand_ ? demand_ : ahead_) = nullptr;
    decode(*slot, lock);
  }
}

void DecodeAheadWorker::decode(Slot& slot, std::unique_lock<std::mutex>& lock) {
  const uint32_t block = slot.block;
  slot.state = State::decoding;
  busy_ = &slot;
  abandon_ = false;
  lock.unlock();
  State outcome = State::ready;
  std::exception_ptr error;
  uint32_t restored = static_cast<uint32_t>(slot.raw.size());
  try {
    const uint32_t start = offsets_[block];
    const uint32_t storedSize = offsets_[block + 1] - start;  // checked against the buffer at open
    if (file_.readAt(start, packed_.data(), storedSize) != storedSize) {
      // The data file shrank or failed since it was opened: never decode what is not there.
      throwError(site::compressedBlockUnreadable,
                 "Cannot read file: " + (file_.parts().empty() ? std::string() : file_.parts().front().name),
                 "block " + std::to_string(block) + " is cut short");
    }
    SlotProgress progress(*this, slot);
    std::string fault;
    try {
      decoder_.decode(slot.raw.data(), packed_.data(), storedSize, restored, progress);
    } catch (const Exception& e) {
      fault = e.summary();  // the codec's own text becomes the detail of the damaged-block error
    }
    const bool lastBlock = size_t{block} + 2 == offsets_.size();
    if (fault.empty()) fault = blockLengthFault(restored, static_cast<uint32_t>(slot.raw.size()), lastBlock);
    if (!fault.empty()) {
      throwDamagedBlock(file_.parts().empty() ? std::string() : file_.parts().front().name, block, sectorsPerBlock_,
                        lastBlock, fault);
    }
    // A block shorter than S sectors leaves the rest without data of its own.
    if (restored < slot.raw.size()) std::memset(slot.raw.data() + restored, 0, slot.raw.size() - restored);
  } catch (const Abandoned&) {
    outcome = State::empty;
  } catch (...) {
    outcome = State::failed;
    error = std::current_exception();
  }
  lock.lock();
  busy_ = nullptr;
  abandon_ = false;
  slot.state = outcome;
  slot.error = error;
  if (outcome == State::empty) slot.block = kNone;
  if (outcome == State::ready) {
    slot.readyBytes = static_cast<uint32_t>(slot.raw.size());
    ++decoded_;
  }
  progress_.notify_all();
}

}  // namespace kestrum
