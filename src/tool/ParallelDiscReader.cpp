#include "tool/ParallelDiscReader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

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
  workers_ = std::make_unique<InOrderWorkers>(tasks_.size(), workers, kTasksPerWorker);
  slots_.resize(workers_->slots());
  for (auto& slot : slots_) slot.sectors.resize(size_t{longest} * kSectorSize);
  own_.resize(workers);
  if (workers_->start([this](unsigned worker, uint64_t task, size_t slot) { work(worker, task, slot); }) == 0) {
    workers_.reset();
  }
}

ParallelDiscReader::~ParallelDiscReader() { workers_.reset(); }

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

void ParallelDiscReader::read(uint32_t first, uint32_t count, uint8_t* out) {
  if (!workers_) {
    readDirect(first, count, out);
    return;
  }
  while (count > 0) {
    const size_t t = taskOf(first);
    const Task& task = tasks_[t];
    const uint32_t take = std::min(count, task.first + task.count - first);
    if (const std::optional<size_t> s = workers_->await(t)) {
      const Slot& slot = slots_[*s];
      if (!slot.runErrors.empty()) {
        const uint32_t run = std::max(1u, sources_[task.source]->runLength());
        for (uint32_t r = (first - task.first) / run; r <= (first + take - 1 - task.first) / run; ++r) {
          if (slot.runErrors[r]) std::rethrow_exception(slot.runErrors[r]);
        }
      }
      std::memcpy(out, slot.sectors.data() + size_t{first - task.first} * kSectorSize, size_t{take} * kSectorSize);
    } else {
      readDirect(first, take, out);
    }
    first += take;
    count -= take;
    out += size_t{take} * kSectorSize;
  }
}

SectorSource& ParallelDiscReader::sourceFor(unsigned worker, size_t i) {
  if (shared_[i]) return *sources_[i];
  OwnDisc& own = own_[worker];
  if (!own.opened) {
    own.opened = true;
    try {
      own.disc = open_();
      // The same disc must give the same sources; else the caller's are read.
      const auto& sources = own.disc->drive().sources();
      bool same = sources.size() == sources_.size();
      for (size_t n = 0; same && n < sources.size(); ++n) same = sources[n]->sectorCount() == sources_[n]->sectorCount();
      if (!same) own.disc.reset();
    } catch (...) {
      own.error = std::current_exception();
    }
  }
  if (own.error) std::rethrow_exception(own.error);
  return own.disc ? *own.disc->drive().sources()[i] : *sources_[i];
}

void ParallelDiscReader::work(unsigned worker, uint64_t k, size_t s) {
  const Task& task = tasks_[k];
  Slot& slot = slots_[s];
  slot.runErrors.clear();
  const uint32_t within = task.first - starts_[task.source];
  try {
    sourceFor(worker, task.source).read(within, task.count, slot.sectors.data());
  } catch (...) {
    // Each run read again on its own, so that a damaged one fails only the reads that need it.
    const uint32_t run = std::max(1u, sources_[task.source]->runLength());
    for (uint32_t at = 0; at < task.count; at += run) {
      try {
        sourceFor(worker, task.source).read(within + at, std::min(run, task.count - at),
                                            slot.sectors.data() + size_t{at} * kSectorSize);
        slot.runErrors.push_back(nullptr);
      } catch (...) {
        slot.runErrors.push_back(std::current_exception());
      }
    }
  }
}

}  // namespace kestrum
