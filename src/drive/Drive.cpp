#include "drive/Drive.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "base/CDTime.h"
#include "base/Exception.h"
#include "drive/DecodeHelper.h"
#include "drive/FailedRuns.h"
#include "drive/PreloadStore.h"
#include "drive/RunMap.h"
#include "image/LruCache.h"
#include "platform/PreparedMemory.h"
#include "platform/RegularFile.h"

namespace kestrum {

namespace {

constexpr uint32_t kNoRun = RunMap::kNoRun;
constexpr uint32_t kAhead = 2;   // runs kept ready past each reader's own
constexpr size_t kReaders = 3;
constexpr size_t kSlots = kReaders * (1 + kAhead) + 2;  // each reader's run and its kAhead, and two jumps

// Raises a copy of a remembered error: two threads that fail on the same run never share one
// exception object.
[[noreturn]] void raise(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    throw Exception(e);
  }
}

}  // namespace

struct Drive::State {
  enum class SlotState { empty, reading, ready };
  enum class Outcome { read, abandoned, failed };
  struct Slot {
    uint8_t* bytes = nullptr;  // largestRun sectors
    uint32_t run = kNoRun;
    SlotState state = SlotState::empty;
    uint64_t lastUse = 0;
  };
  // Where a reader reads: its run, and the first of the runs it will want next.
  struct Position {
    bool active = false;
    uint32_t run = kNoRun;
    uint32_t next = 0;
    bool sequential = true;  // its last read went on from the one before (or was its first)
  };

  State(std::vector<std::unique_ptr<SectorSource>> sourceList, const DriveSettings& driveSettings);

  // Whether a reader reads run now or will soon: kept, and read ahead.
  bool wanted(uint32_t run) const;
  // Whether a reader reads from source now or will soon.
  bool sourceWanted(uint32_t source) const;
  Slot* find(uint32_t run);
  // The least recently used slot that is not being read, and that no reader wants unless
  // anyWanted; null when there is none.
  Slot* victim(bool anyWanted);
  // The first run wanted that is neither kept nor being read, nor known to fail; own tells
  // whether a reader reads it now (rather than later).
  uint32_t nextWanted(bool& own) const;

  // Reader r reads run now: what it wants next changes with it.
  void follow(Reader reader, uint32_t run);
  void releaseIdleSources();

  // Reads run into slot with the lock released, and settles it. Called and returns with the
  // lock held.
  void readIntoSlot(Slot& slot, uint32_t run, bool byReader, std::unique_lock<std::mutex>& lock,
                    const SectorReadControl& control);
  // Reads run into into with the lock released. Called and returns with the lock held.
  // On failure, fileFailed tells whether reading the source's file failed (rather than its
  // bytes being damaged).
  Outcome readRun(uint32_t run, uint8_t* into, std::exception_ptr& error, bool& fileFailed,
                  std::unique_lock<std::mutex>& lock, const SectorReadControl& control);
  void loadIntoPreload(uint32_t run, const uint8_t* bytes);
  void preloadStep(std::unique_lock<std::mutex>& lock);
  void finishPreload();

  void readAheadLoop();
  // Reads sector of run alone on the caller's thread, into out. Called with the lock held;
  // returns with it released.
  void readSectorAlone(uint32_t run, uint32_t sector, uint8_t* out, std::unique_lock<std::mutex>& lock);

  std::vector<std::unique_ptr<SectorSource>> sources;
  const DriveSettings settings;
  const RunMap runs;

  PreparedMemory slotMemory;
  std::array<Slot, kSlots> slots;
  SectorCache cache;
  bool useCache = false;
  FailedRuns failed;
  std::unique_ptr<PreloadStore> preload;  // while preloading, and once preloaded
  uint32_t preloadRun = kNoRun;           // being read into the preload now
  std::vector<uint32_t> busy;             // per source: reads of it in progress
  std::vector<uint8_t> touched;           // per source: read since it was last released
  std::array<Position, kReaders> readers;
  Counters counters;
  uint64_t clock = 0;

  mutable std::mutex mutex;
  std::condition_variable wake;     // the read-ahead has something new to do, or stops
  std::condition_variable settled;  // a run was read, given up or failed
  Slot* aheadSlot = nullptr;        // the slot the read-ahead fills now
  std::unique_ptr<DecodeHelper> helper;  // where a source can split its decoding (.ebz)
  std::atomic<bool> abandon{false};
  bool stopping = false;
  std::thread thread;
};

Drive::State::State(std::vector<std::unique_ptr<SectorSource>> sourceList, const DriveSettings& driveSettings)
    : sources(std::move(sourceList)),
      settings(driveSettings),
      runs(sources),
      // No more sectors than the disc has: a larger setting could only hold them once each.
      cache(std::min(driveSettings.cacheSectors, runs.sectorCount())),
      busy(sources.size(), 0),
      touched(sources.size(), 0) {
  const size_t slotBytes = size_t{runs.largestRun()} * kSectorSize;
  if (slotBytes > 0) {
    slotMemory = PreparedMemory(kSlots * slotBytes);
    for (size_t i = 0; i < kSlots; ++i) slots[i].bytes = slotMemory.data() + i * slotBytes;
  }
  useCache = settings.cacheSectors > 0;
  // The first chunk of the cache's memory now, the rest as the cache fills (a chunk at a
  // time, on the read that first needs it).
  if (useCache) cache.prepare(std::min(cache.capacity(), SectorCache::kChunkRecords));
  if (settings.preload && settings.readAhead) {
    if (uint64_t{runs.sectorCount()} * kSectorSize <= settings.preloadLimitBytes) {
      preload = std::make_unique<PreloadStore>(runs);
      counters.preloadDone = preload->complete();  // an empty disc
    } else {
      counters.preloadRefused = true;
    }
  }
  // The host reads the disc's first run first: it is read ahead from the start.
  readers[static_cast<size_t>(Reader::host)] = {true, kNoRun, 0};
}

bool Drive::State::wanted(uint32_t run) const {
  for (const Position& p : readers) {
    if (p.active && (run == p.run || (run >= p.next && run - p.next < kAhead))) return true;
  }
  return false;
}

bool Drive::State::sourceWanted(uint32_t source) const {
  for (const Position& p : readers) {
    if (!p.active) continue;
    if (p.run != kNoRun && runs.run(p.run).source == source) return true;
    for (uint32_t run = p.next; run < runs.runCount() && run - p.next < kAhead; ++run)
      if (runs.run(run).source == source) return true;
  }
  return false;
}

Drive::State::Slot* Drive::State::find(uint32_t run) {
  for (Slot& slot : slots)
    if (slot.run == run && slot.state != SlotState::empty) return &slot;
  return nullptr;
}

Drive::State::Slot* Drive::State::victim(bool anyWanted) {
  Slot* best = nullptr;
  Slot* bestWanted = nullptr;
  for (Slot& slot : slots) {
    if (slot.state == SlotState::reading) continue;
    if (slot.state == SlotState::empty) return &slot;
    Slot*& pick = wanted(slot.run) ? bestWanted : best;
    if (!pick || slot.lastUse < pick->lastUse) pick = &slot;
  }
  return best || !anyWanted ? best : bestWanted;
}

uint32_t Drive::State::nextWanted(bool& own) const {
  // A reader's own run first: the player waits for it rather than read it on its own thread.
  own = true;
  for (const Position& p : readers) {
    if (!p.active || p.run == kNoRun || (preload && preload->loaded(p.run))) continue;
    bool present = false;
    for (const Slot& slot : slots) present = present || (slot.run == p.run && slot.state != SlotState::empty);
    if (!present && !failed.find(p.run)) return p.run;
  }
  own = false;
  // The readers that read on first: one that jumps at every read (a host reading at random)
  // must not keep the read-ahead from a reader that plays on (CD audio).
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t depth = 0; depth < kAhead; ++depth) {
      for (const Position& p : readers) {
        if (!p.active || p.sequential != (pass == 0)) continue;
        if (p.next >= runs.runCount() || runs.runCount() - p.next <= depth) continue;
        const uint32_t run = p.next + depth;
        if (preload && preload->loaded(run)) continue;
        bool present = false;
        for (const Slot& slot : slots) present = present || (slot.run == run && slot.state != SlotState::empty);
        if (!present && !failed.find(run)) return run;
      }
    }
  }
  return kNoRun;
}

void Drive::State::follow(Reader reader, uint32_t run) {
  Position& p = readers[static_cast<size_t>(reader)];
  if (p.active && p.run == run) return;
  const bool sameSource = p.active && p.run != kNoRun && runs.run(p.run).source == runs.run(run).source;
  const bool sequential = !p.active || p.run == kNoRun || run == p.next;
  p = {true, run, run + 1, sequential};
  // The read-ahead's run may be wanted no more (a jump): its reading is given up.
  if (aheadSlot) abandon = !wanted(aheadSlot->run);
  wake.notify_one();
  if (!sameSource) releaseIdleSources();
}

void Drive::State::releaseIdleSources() {
  for (uint32_t s = 0; s < sources.size(); ++s) {
    if (touched[s] && busy[s] == 0 && !sourceWanted(s)) {
      touched[s] = 0;
      sources[s]->release();
    }
  }
}

Drive::State::Outcome Drive::State::readRun(uint32_t run, uint8_t* into, std::exception_ptr& error, bool& fileFailed,
                                             std::unique_lock<std::mutex>& lock, const SectorReadControl& control) {
  const RunMap::Run& r = runs.run(run);
  ++busy[r.source];
  touched[r.source] = 1;
  lock.unlock();
  const uint64_t fileFailuresBefore = readFailuresOnThisThread();
  Outcome outcome = Outcome::read;
  try {
    sources[r.source]->read(r.first, r.count, into, control);
  } catch (const SectorReadAbandoned&) {
    outcome = Outcome::abandoned;
  } catch (...) {
    outcome = Outcome::failed;
    error = std::current_exception();
    fileFailed = readFailuresOnThisThread() != fileFailuresBefore;
  }
  lock.lock();
  --busy[r.source];
  // The last read of a source that reading has left: its scratch goes now.
  if (busy[r.source] == 0 && !sourceWanted(r.source) && !(preload && !preload->complete())) {
    touched[r.source] = 0;
    sources[r.source]->release();
  }
  return outcome;
}

void Drive::State::readIntoSlot(Slot& slot, uint32_t run, bool byReader, std::unique_lock<std::mutex>& lock,
                                const SectorReadControl& control) {
  slot.run = run;
  slot.state = SlotState::reading;
  std::exception_ptr error;
  bool fileFailed = false;
  const Outcome outcome = readRun(run, slot.bytes, error, fileFailed, lock, control);
  if (outcome == Outcome::read) {
    slot.state = SlotState::ready;
    slot.lastUse = ++clock;
    ++counters.runsDecoded;
    if (byReader) ++counters.runsDecodedByReader;
    loadIntoPreload(run, slot.bytes);
  } else {
    slot.state = SlotState::empty;
    slot.run = kNoRun;
    if (outcome == Outcome::failed) failed.add(run, error, fileFailed);
    if (outcome == Outcome::abandoned) ++counters.runsAbandoned;
  }
  settled.notify_all();
  wake.notify_one();
}

void Drive::State::loadIntoPreload(uint32_t run, const uint8_t* bytes) {
  if (!preload || run == preloadRun || preload->loaded(run) || !preload->memoryOf(run)) return;
  std::memcpy(preload->memoryOf(run), bytes, size_t{runs.run(run).count} * kSectorSize);
  preload->markLoaded(run);
  counters.sectorsPreloaded += runs.run(run).count;
  if (preload->complete()) finishPreload();
}

void Drive::State::preloadStep(std::unique_lock<std::mutex>& lock) {
  const uint32_t run = preload->next();
  if (!preload->memoryOf(run)) {
    lock.unlock();
    PreloadStore::Chunk chunk;
    bool room = true;
    try {
      chunk = preload->prepare(run);
    } catch (const std::bad_alloc&) {
      room = false;
    }
    lock.lock();
    if (room) {
      preload->adopt(std::move(chunk));
    } else {
      // No room after all: the drive reads as without preload.
      preload.reset();
      counters.preloadRefused = true;
    }
    return;
  }
  preloadRun = run;
  abandon = false;
  std::exception_ptr error;
  bool fileFailed = false;
  const Outcome outcome = readRun(run, preload->memoryOf(run), error, fileFailed, lock, {&abandon, nullptr});
  preloadRun = kNoRun;
  if (outcome == Outcome::abandoned) return;  // stopping
  if (outcome == Outcome::failed) {
    failed.add(run, error, fileFailed);
    preload->markFailed(run);
  } else if (!preload->loaded(run)) {
    preload->markLoaded(run);
    counters.sectorsPreloaded += runs.run(run).count;
    ++counters.runsDecoded;
  }
  if (preload->complete()) finishPreload();
}

void Drive::State::finishPreload() {
  counters.preloadDone = true;
  // Nothing is read from the sources any more, but a run that failed.
  for (uint32_t s = 0; s < sources.size(); ++s) {
    if (touched[s] && busy[s] == 0) {
      touched[s] = 0;
      sources[s]->release();
    }
  }
}

void Drive::State::readSectorAlone(uint32_t run, uint32_t sector, uint8_t* out, std::unique_lock<std::mutex>& lock) {
  const RunMap::Run& r = runs.run(run);
  ++busy[r.source];
  lock.unlock();
  struct Done {
    State& state;
    uint32_t source;
    ~Done() {
      std::lock_guard<std::mutex> relock(state.mutex);
      --state.busy[source];
    }
  } done{*this, r.source};
  sources[r.source]->read(r.first + (sector - r.discFirst), 1, out);
}

void Drive::State::readAheadLoop() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!stopping) {
    bool own = false;
    const uint32_t run = nextWanted(own);
    if (run != kNoRun) {
      // A run a reader waits for may take a slot that holds another reader's next run.
      if (Slot* slot = victim(own)) {
        aheadSlot = slot;
        abandon = false;
        readIntoSlot(*slot, run, false, lock, {&abandon, nullptr});
        aheadSlot = nullptr;
        continue;
      }
    }
    if (preload && !preload->complete()) {
      preloadStep(lock);
      continue;
    }
    wake.wait(lock);
  }
}

Drive::Drive(std::vector<std::unique_ptr<SectorSource>> sources, const DriveSettings& settings)
    : state_(std::make_unique<State>(std::move(sources), settings)) {
  if (!settings.readAhead) return;
  try {
    for (const auto& source : state_->sources) {
      if (source->takesHelp()) {
        state_->helper = std::make_unique<DecodeHelper>();
        break;
      }
    }
  } catch (const std::system_error&) {
    // Without a helper each decode runs on one thread.
  }
  try {
    state_->thread = std::thread([state = state_.get()] { state->readAheadLoop(); });
  } catch (const std::system_error&) {
    state_->preload.reset();  // no thread: every read on its caller's thread
  }
}

Drive::~Drive() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    state_->abandon = true;
  }
  state_->wake.notify_all();
  if (state_->thread.joinable()) state_->thread.join();
}

uint32_t Drive::sectorCount() const { return state_->runs.sectorCount(); }

const std::vector<std::unique_ptr<SectorSource>>& Drive::sources() const { return state_->sources; }

uint32_t Drive::firstSectorOf(size_t source) const { return state_->runs.firstSectorOf(source); }

uint32_t Drive::runOf(uint32_t sector) const { return state_->runs.runOf(sector); }

void Drive::read(uint32_t sector, uint8_t* out, Reader reader) {
  State& s = *state_;
  if (sector >= s.runs.sectorCount()) throwError(site::seekPastEndOfDisc, "Seek past end of disc");
  const uint32_t run = s.runs.runOf(sector);
  const size_t offset = size_t{sector - s.runs.run(run).discFirst} * kSectorSize;
  std::unique_lock<std::mutex> lock(s.mutex);
  // Whether this reader comes to the run from another (or was not reading).
  const bool arrives = s.readers[static_cast<size_t>(reader)].run != run;
  s.follow(reader, run);
  bool waited = false;
  bool retried = false;
  for (;;) {
    if (s.preload && s.preload->loaded(run)) {
      std::memcpy(out, s.preload->memoryOf(run) + offset, kSectorSize);
      return;
    }
    State::Slot* slot = s.find(run);
    if (slot && slot->state == State::SlotState::ready) {
      std::memcpy(out, slot->bytes + offset, kSectorSize);
      slot->lastUse = ++s.clock;
      if (s.useCache) s.cache.insert(sector, out);
      return;
    }
    // A sector kept in the cache is served at once, also while its run is being read again (it
    // was let go since), but not once the run failed: that raises as without the cache.
    if (s.useCache && !s.failed.find(run) && s.cache.lookup(sector, out)) return;
    if (slot) {
      // Being read (by the read-ahead, or a jump on another thread): it has a head start.
      if (!waited) ++s.counters.readsWaited;
      waited = true;
      s.settled.wait(lock);
      continue;
    }
    if (const FailedRuns::Failure* failure = s.failed.find(run)) {
      // A run that failed before is read again, once, by the read that needs it where reading
      // its file failed: a disk that failed for a moment (a network share, a file cut and put
      // back) serves it again, and a run that keeps failing raises on every read. A run whose
      // bytes are damaged reads the same until its file changes (which is an error of its
      // own): it is read again only by a reader that comes to it from another run, not by each
      // read of its sectors in turn. A read that waited for the read that failed takes its
      // error.
      const std::exception_ptr error = failure->error;
      if (!waited && !retried && (failure->fileFailed || arrives)) {
        retried = true;
        s.failed.forget(run);
        continue;
      }
      // A file read sector by sector may have lost only part of the run (it was cut short
      // since it was opened): the sector asked for is read alone, and fails alone.
      if (s.sources[s.runs.run(run).source]->runLength() == 1 && s.runs.run(run).count > 1) {
        s.readSectorAlone(run, sector, out, lock);
        return;
      }
      lock.unlock();
      raise(error);
    }
    slot = s.victim(true);
    if (!slot) {
      s.settled.wait(lock);
      continue;
    }
    s.readIntoSlot(*slot, run, true, lock, {nullptr, s.helper.get()});
  }
}

bool Drive::tryRead(uint32_t sector, uint8_t* out, Reader reader) {
  State& s = *state_;
  if (!s.thread.joinable()) {
    read(sector, out, reader);
    return true;
  }
  if (sector >= s.runs.sectorCount()) throwError(site::seekPastEndOfDisc, "Seek past end of disc");
  const uint32_t run = s.runs.runOf(sector);
  const size_t offset = size_t{sector - s.runs.run(run).discFirst} * kSectorSize;
  std::unique_lock<std::mutex> lock(s.mutex);
  const bool arrives = s.readers[static_cast<size_t>(reader)].run != run;
  // The reader's run is the read-ahead's first work from now on.
  s.follow(reader, run);
  if (s.preload && s.preload->loaded(run)) {
    std::memcpy(out, s.preload->memoryOf(run) + offset, kSectorSize);
    return true;
  }
  if (State::Slot* slot = s.find(run); slot && slot->state == State::SlotState::ready) {
    std::memcpy(out, slot->bytes + offset, kSectorSize);
    slot->lastUse = ++s.clock;
    return true;
  }
  if (const FailedRuns::Failure* failure = s.failed.find(run)) {
    // Raised as it failed; where read would read it again (its file failed, or this reader
    // comes to it anew) it is forgotten, so that the read-ahead reads it again for the next
    // call, which finds it served or failed anew.
    const std::exception_ptr error = failure->error;
    if (failure->fileFailed || arrives) {
      s.failed.forget(run);
      s.wake.notify_one();
    }
    lock.unlock();
    raise(error);
  }
  if (s.useCache && s.cache.lookup(sector, out)) return true;
  ++s.counters.readsNotReady;
  s.wake.notify_one();
  return false;
}

void Drive::awaitFirstRun() {
  State& s = *state_;
  if (!s.thread.joinable() || s.runs.runCount() == 0) return;
  std::unique_lock<std::mutex> lock(s.mutex);
  // Bounded: a first run that takes longer is left to the first read.
  s.settled.wait_for(lock, std::chrono::seconds(2), [&] {
    const State::Slot* slot = s.find(0);
    return (slot && slot->state == State::SlotState::ready) || s.failed.find(0) || (s.preload && s.preload->loaded(0)) ||
           s.readers[static_cast<size_t>(Reader::host)].run != kNoRun;  // a read came meanwhile
  });
}

bool Drive::hasSubchannel() const {
  for (const auto& source : state_->sources)
    if (source->hasSubchannel()) return true;
  return false;
}

void Drive::readSubchannel(uint32_t sector, uint8_t* out) {
  State& s = *state_;
  if (sector >= s.runs.sectorCount()) throwError(site::seekPastEndOfDisc, "Seek past end of disc");
  const uint32_t source = s.runs.run(s.runs.runOf(sector)).source;
  {
    // Counted as a read in progress, so that the source is not released under it.
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.busy[source];
  }
  struct Done {
    State& s;
    uint32_t source;
    ~Done() {
      std::lock_guard<std::mutex> lock(s.mutex);
      --s.busy[source];
    }
  } done{s, source};
  s.sources[source]->readSubchannel(sector - s.runs.firstSectorOf(source), out);
}

Drive::Counters Drive::counters() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->counters;
}

}  // namespace kestrum
