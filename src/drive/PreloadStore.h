#pragma once
// The whole disc in memory, decoded, for a drive that preloads: filled run by run from the
// first on, in chunks set aside (and written once) only as filling reaches them, so that
// stopping early costs little and no chunk is larger than kChunkBytes.
//
// Not thread-safe: the drive calls everything under its lock, except prepare.
#include <cstdint>
#include <vector>

#include "drive/RunMap.h"
#include "platform/PreparedMemory.h"

namespace kestrum {

class PreloadStore {
 public:
  static constexpr size_t kChunkBytes = size_t{16} << 20;

  struct Chunk {
    PreparedMemory memory;
    uint32_t first = 0;  // the runs it holds: first to end
    uint32_t end = 0;
  };

  explicit PreloadStore(const RunMap& runs);

  // Memory for the runs from `first` on (at least that one). Slow, and touches nothing of the
  // store: called without the drive's lock. Throws std::bad_alloc.
  Chunk prepare(uint32_t first) const;
  // Takes the chunk's memory for its runs.
  void adopt(Chunk chunk);

  // The run's place in memory; null until a chunk holds it.
  uint8_t* memoryOf(uint32_t run) const { return place_[run]; }
  bool loaded(uint32_t run) const { return state_[run] == State::loaded; }
  // Its bytes are in memoryOf(run), read whole and sound.
  void markLoaded(uint32_t run);
  // It cannot be read: preloading goes on without it (a read of it raises its error).
  void markFailed(uint32_t run);
  // The first run not yet tried, in disc order; RunMap::kNoRun once every run was.
  uint32_t next() const { return cursor_; }
  bool complete() const { return cursor_ == RunMap::kNoRun; }

 private:
  enum class State : uint8_t { empty, loaded, failed };
  void advance();

  const RunMap& runs_;
  std::vector<uint8_t*> place_;
  std::vector<State> state_;
  std::vector<PreparedMemory> chunks_;
  uint32_t cursor_ = 0;
};

}  // namespace kestrum
