#include "tool/ParallelDiscReader.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "base/CDTime.h"
#include "drive/Disc.h"
#include "formats/CompressedTrackSource.h"
#include "formats/RawFileSource.h"

namespace kestrum {

namespace {

// A task is at least this many sectors of whole runs, so that a disc of small runs (CHD hunks
// of 8 frames) is not handed over one hunk at a time.
constexpr uint32_t kTaskSectors = 128;
// Tasks in hand per worker: one decoding, the others done and waiting to be read.
constexpr size_t kTasksPerWorker = 3;

}  // namespace

namespace {

// A source whose reads run side by side on one object: a plain file (pread), a compressed
// track (a scratch per read). Others (a CHD, an .ecm, an audio file) decode behind a lock of
// their own: each worker reads its own copy of those.
bool readsSideBySide(SectorSource* source) {
  return dynamic_cast<RawFileSource*>(source) != nullptr || dynamic_cast<CompressedTrackSource*>(source) != nullptr;
}

}  // namespace

bool ParallelDiscReader::worthWorkers(const std::vector<SectorSource*>& sources) {
  return std::any_of(sources.begin(), sources.end(),
                     [](SectorSource* s) { return dynamic_cast<RawFileSource*>(s) == nullptr; });
}

ParallelDiscReader::ParallelDiscReader(std::vector<SectorSource*> sources, OpenDisc open, unsigned workers)
    : sources_(std::move(sources)), open_(std::move(open)) {
  uint32_t longest = 0;
  for (size_t i = 0; i < sources_.size(); ++i) {
    starts_.push_back(total_);
    shared_.push_back(readsSideBySide(sources_[i]));
    const uint32_t count = sources_[i]->sectorCount();
    const uint32_t run = std::max(1u, sources_[i]->runLength());
    const uint32_t length = run * std::max(1u, (kTaskSectors + run - 1) / run);
    for (uint32_t at = 0; at < count; at += length) tasks_.push_back(Task{total_ + at, std::min(length, count - at), i});
    longest = std::max(longest, std::min(length, count));
    total_ += count;
  }
  if (workers == 0 || tasks_.empty()) return;
  // More decoders than cores gain nothing and each costs its slots (up to 1 MB a task).
  workers = std::min(workers, std::max(1u, std::thread::hardware_concurrency()));
  slots_.resize(size_t{workers} * kTasksPerWorker);
  for (auto& slot : slots_) slot.sectors.resize(size_t{longest} * kSectorSize);
  for (unsigned i = 0; i < workers; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers do the same work; none: every read on the caller's thread
    }
  }
}

ParallelDiscReader::~ParallelDiscReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

size_t ParallelDiscReader::taskOf(uint32_t sector) const {
  const auto it = std::upper_bound(tasks_.begin(), tasks_.end(), sector,
                                   [](uint32_t s, const Task& t) { return s < t.first; });
  return static_cast<size_t>(it - tasks_.begin()) - 1;
}

void ParallelDiscReader::readDirect(uint32_t first, uint32_t count, uint8_t* out) {
  while (count > 0) {
    const size_t i = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), first) - starts_.begin()) - 1;
    const uint32_t within = first - starts_[i];
    const uint32_t take = std::min(count, sources_[i]->sectorCount() - within);
    sources_[i]->read(within, take, out);
    first += take;
    count -= take;
    out += size_t{take} * kSectorSize;
  }
}

void ParallelDiscReader::releaseBefore(uint64_t task, std::unique_lock<std::mutex>& lock) {
  const uint64_t busyEnd = std::min(task, next_);
  for (uint64_t k = released_; k < busyEnd; ++k) {
    const Slot& slot = slots_[k % slots_.size()];
    done_.wait(lock, [&] { return slot.task == k && slot.done; });
  }
  if (task > released_) released_ = task;
  if (next_ < released_) next_ = released_;
  wake_.notify_all();
}

void ParallelDiscReader::read(uint32_t first, uint32_t count, uint8_t* out) {
  if (workers_.empty()) {
    readDirect(first, count, out);
    return;
  }
  while (count > 0) {
    const size_t t = taskOf(first);
    const Task& task = tasks_[t];
    const uint32_t take = std::min(count, task.first + task.count - first);
    std::unique_lock<std::mutex> lock(mutex_);
    if (t < released_) {
      lock.unlock();
      readDirect(first, take, out);
    } else {
      releaseBefore(t, lock);
      Slot& slot = slots_[t % slots_.size()];
      done_.wait(lock, [&] { return slot.task == t && slot.done; });
      if (slot.error) std::rethrow_exception(slot.error);
      std::memcpy(out, slot.sectors.data() + size_t{first - task.first} * kSectorSize, size_t{take} * kSectorSize);
    }
    first += take;
    count -= take;
    out += size_t{take} * kSectorSize;
  }
}

void ParallelDiscReader::work() {
  // The worker's own copy of the disc, opened at its first run of a source that is not shared.
  std::unique_ptr<Disc> own;
  std::exception_ptr openError;
  bool opened = false;
  const auto ownSource = [&](size_t i) -> SectorSource& {
    if (!opened) {
      opened = true;
      try {
        own = open_();
        // The same disc must give the same sources; else the caller's are read.
        const auto& sources = own->drive().sources();
        bool same = sources.size() == sources_.size();
        for (size_t n = 0; same && n < sources.size(); ++n) same = sources[n]->sectorCount() == sources_[n]->sectorCount();
        if (!same) own.reset();
      } catch (...) {
        openError = std::current_exception();
      }
    }
    if (openError) std::rethrow_exception(openError);
    return own ? *own->drive().sources()[i] : *sources_[i];
  };
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || (next_ < tasks_.size() && next_ < released_ + slots_.size()); });
    if (stopping_) return;
    const uint64_t k = next_++;
    Slot& slot = slots_[k % slots_.size()];
    slot.task = k;
    slot.done = false;
    slot.error = nullptr;
    lock.unlock();
    const Task& task = tasks_[k];
    try {
      SectorSource& source = shared_[task.source] ? *sources_[task.source] : ownSource(task.source);
      source.read(task.first - starts_[task.source], task.count, slot.sectors.data());
    } catch (...) {
      slot.error = std::current_exception();
    }
    lock.lock();
    slot.done = true;
    done_.notify_all();
  }
}

}  // namespace kestrum
