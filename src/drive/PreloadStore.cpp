/*
 * Tracks which runs of the disc are in memory. prepare sizes and allocates a chunk without
 * changing the store, adopt gives the chunk's runs their places, and marking a run loaded or
 * failed lets the cursor move to the next untried one.
 */
#include "drive/PreloadStore.h"

#include <utility>

#include "base/CDTime.h"

namespace kestrum {

PreloadStore::PreloadStore(const RunMap& runs)
    : runs_(runs), place_(runs.runCount(), nullptr), state_(runs.runCount(), State::empty) {
  if (runs.runCount() == 0) cursor_ = RunMap::kNoRun;
}

PreloadStore::Chunk PreloadStore::prepare(uint32_t first) const {
  Chunk chunk;
  chunk.first = first;
  size_t bytes = 0;
  uint32_t end = first;
  while (end < runs_.runCount()) {
    const size_t runBytes = size_t{runs_.run(end).count} * kSectorSize;
    // The first run is taken whatever its size, so a chunk holds at least one and filling always
    // moves on.
    if (end > first && bytes + runBytes > kChunkBytes) break;
    bytes += runBytes;
    ++end;
  }
  chunk.end = end;
  chunk.memory = PreparedMemory(bytes);
  return chunk;
}

void PreloadStore::adopt(Chunk chunk) {
  uint8_t* at = chunk.memory.data();
  for (uint32_t run = chunk.first; run < chunk.end; ++run) {
    place_[run] = at;
    at += size_t{runs_.run(run).count} * kSectorSize;
  }
  // The pointers just stored in place_ rely on this move keeping the memory's address.
  chunks_.push_back(std::move(chunk.memory));
}

void PreloadStore::markLoaded(uint32_t run) {
  state_[run] = State::loaded;
  advance();
}

void PreloadStore::markFailed(uint32_t run) {
  state_[run] = State::failed;
  advance();
}

void PreloadStore::advance() {
  while (cursor_ != RunMap::kNoRun && state_[cursor_] != State::empty) {
    if (++cursor_ == runs_.runCount()) cursor_ = RunMap::kNoRun;
  }
}

}  // namespace kestrum
