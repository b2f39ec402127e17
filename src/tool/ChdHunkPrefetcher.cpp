/*
 * Restores hunks ahead of the caller: each worker copies a hunk from its own ChdFile into the slot
 * it is given, and hunk() waits for that slot. When no worker runs, hunk() reads from chd_ on the
 * calling thread.
 */
#include "tool/ChdHunkPrefetcher.h"

#include <cstring>

#include "chd/ChdFile.h"

namespace kestrum {

namespace {
// Hunks in hand for each worker, so that none waits for the caller.
constexpr size_t kHunksPerWorker = 3;
}  // namespace

ChdHunkPrefetcher::ChdHunkPrefetcher(ChdFile& chd, std::vector<std::unique_ptr<ChdFile>> copies)
    : chd_(chd),
      copies_(std::move(copies)),
      perHunk_(chd.framesPerHunk()),
      hunkBytes_(chd.header().hunkBytes),
      workers_(chd.header().hunkCount, static_cast<unsigned>(copies_.size()), kHunksPerWorker) {
  // Sized before the workers start, because they write into these buffers straight away.
  slots_.assign(workers_.slots(), std::vector<uint8_t>(hunkBytes_));
  working_ = workers_.start([this](unsigned worker, uint64_t h, size_t slot) {
    std::memcpy(slots_[slot].data(), copies_[worker]->frame(h * perHunk_), hunkBytes_);
  }) > 0;
}

const uint8_t* ChdHunkPrefetcher::hunk(uint32_t h) {
  if (!working_) return chd_.frame(uint64_t{h} * perHunk_);
  return slots_[*workers_.await(h)].data();
}

}  // namespace kestrum
