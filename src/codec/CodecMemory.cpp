/*
 * Work memory for the block codecs is reused between calls: a lease borrows a workspace from a
 * process-wide pool, and its arena serves the libraries' allocations one after another from a
 * single buffer. Takes that do not fit spill to malloc while the arena counts the whole demand,
 * and the next reset grows the buffer to it. Growth moves the buffer, so pointers taken earlier
 * must be given back before a reset.
 */
#include "codec/CodecMemory.h"

#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KESTRUM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRUM_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef KESTRUM_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#define KESTRUM_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define KESTRUM_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define KESTRUM_POISON(address, size) ((void)(address), (void)(size))
#define KESTRUM_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace kestrum::blockcodec {

// The vector's memory goes back to the heap, which must not inherit the poison.
Arena::~Arena() { KESTRUM_UNPOISON(buffer_.data(), buffer_.size()); }

void* Arena::take(size_t size) {
  size = (size + 15) & ~size_t{15};
  // Counts spilled takes too, so that reset learns the full demand: takes of 100 and 20 bytes add
  // 112 and 32.
  wanted_ += size;
  if (used_ + size <= buffer_.size()) {
    void* p = buffer_.data() + used_;
    used_ += size;
    KESTRUM_UNPOISON(p, size);
    return p;
  }
  return std::malloc(size);
}

void Arena::give(void* p) {
  auto* bytes = static_cast<uint8_t*>(p);
  // The address tells the two sources apart: bytes inside the buffer wait for the next reset,
  // others came from malloc.
  if (bytes < buffer_.data() || bytes >= buffer_.data() + buffer_.size()) std::free(p);
}

void Arena::reset() noexcept {
  KESTRUM_UNPOISON(buffer_.data(), buffer_.size());
  if (wanted_ > buffer_.size()) {
    try {
      buffer_.resize(wanted_);
    } catch (const std::bad_alloc&) {
    }
  }
  used_ = 0;
  wanted_ = 0;
  KESTRUM_POISON(buffer_.data(), buffer_.size());
}

void Arena::reserve(size_t size) {
  if (size <= buffer_.size()) return;
  // Growing copies the old bytes, so the poison has to go first.
  KESTRUM_UNPOISON(buffer_.data(), buffer_.size());
  buffer_.resize(size);
  KESTRUM_POISON(buffer_.data() + used_, buffer_.size() - used_);
}

void* Arena::zlibTake(void* arena, unsigned items, unsigned size) {
  // Widened before multiplying, so that a 64-bit size_t holds a product that unsigned would wrap.
  return static_cast<Arena*>(arena)->take(size_t{items} * size);
}

void Arena::zlibGive(void* arena, void* p) {
  if (p) static_cast<Arena*>(arena)->give(p);
}

void* Arena::bzipTake(void* arena, int items, int size) {
  return static_cast<Arena*>(arena)->take(static_cast<size_t>(items) * static_cast<size_t>(size));
}

void Arena::bzipGive(void* arena, void* p) {
  if (p) static_cast<Arena*>(arena)->give(p);
}

ScratchBuffer::~ScratchBuffer() { KESTRUM_UNPOISON(bytes_.data(), bytes_.size()); }

uint8_t* ScratchBuffer::get(size_t size) {
  KESTRUM_UNPOISON(bytes_.data(), bytes_.size());
  if (size > bytes_.size()) bytes_.resize(size);
  KESTRUM_POISON(bytes_.data() + size, bytes_.size() - size);
  return bytes_.data();
}

namespace {

// Enough for the threads that compress or restore blocks at once (the compression helpers, the
// host's and the audio thread's readers); a borrower beyond them gets one of its own.
constexpr size_t kKeptWorkspaces = 4;

struct Pool {
  // With this room set aside, the push_back in the lease's destructor does not allocate and so
  // cannot throw.
  Pool() { free.reserve(kKeptWorkspaces); }
  std::mutex mutex;
  std::vector<std::unique_ptr<Workspace>> free;
};

Pool& pool() {
  static Pool instance;
  return instance;
}

}  // namespace

WorkspaceLease::WorkspaceLease() {
  Pool& kept = pool();
  {
    std::lock_guard<std::mutex> lock(kept.mutex);
    if (!kept.free.empty()) {
      workspace_ = std::move(kept.free.back());
      kept.free.pop_back();
    }
  }
  if (!workspace_) workspace_ = std::make_unique<Workspace>();
  workspace_->arena.reset();
}

WorkspaceLease::~WorkspaceLease() {
  Pool& kept = pool();
  std::lock_guard<std::mutex> lock(kept.mutex);
  // When the pool is full, the workspace is freed with the lease's member, after the lock is
  // released.
  if (kept.free.size() < kKeptWorkspaces) kept.free.push_back(std::move(workspace_));
}

}  // namespace kestrum::blockcodec
