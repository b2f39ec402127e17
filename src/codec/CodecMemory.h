#pragma once
// Working memory of the block codecs, kept from one block to the next. Allocating and freeing
// the ECM stream buffer and the libraries' state (bzip2's and LZMA's tables: half a megabyte
// and more) for every block costs more than restoring a small block, above all under the
// sanitizers. The bytes are the same either way: nothing is read before it is written.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrum::blockcodec {

// Hands out memory from one buffer that lives as long as the arena; what a call takes is
// given back as a whole at the next reset. What does not fit comes from malloc, and the
// buffer grows at the next reset to all that the call before it took. Under AddressSanitizer
// the part not handed out is poisoned, so that an overrun is still caught.
class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* take(size_t size);
  void give(void* p);
  // A new call: everything taken before is free again. A growth that fails leaves the buffer
  // as it was (what does not fit then comes from malloc).
  void reset() noexcept;
  // Sets aside room for size bytes of takes, so that the first calls need no malloc. Only
  // while nothing is taken.
  void reserve(size_t size);

  // Allocators of the libraries, with the arena as their opaque pointer.
  static void* zlibTake(void* arena, unsigned items, unsigned size);
  static void zlibGive(void* arena, void* p);
  static void* bzipTake(void* arena, int items, int size);
  static void bzipGive(void* arena, void* p);

 private:
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
  size_t wanted_ = 0;
};

// A buffer that keeps its memory from one use to the next. Under AddressSanitizer the bytes
// past the size asked for are poisoned.
class ScratchBuffer {
 public:
  ScratchBuffer() = default;
  ~ScratchBuffer();
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

  // At least size usable bytes, not initialised.
  uint8_t* get(size_t size);

 private:
  std::vector<uint8_t> bytes_;
};

// What one codec call needs: the ECM stream, the codec's output before it is copied, its work
// memory, and the library state.
struct Workspace {
  ScratchBuffer ecm;
  ScratchBuffer out;
  ScratchBuffer work;
  Arena arena;
};

// Borrows a workspace for the life of one codec call, from a few kept for the whole process
// (under a lock held only to take or give one back), and gives it back at the end. Calls on
// several threads at once each get their own.
class WorkspaceLease {
 public:
  WorkspaceLease();
  ~WorkspaceLease();
  WorkspaceLease(const WorkspaceLease&) = delete;
  WorkspaceLease& operator=(const WorkspaceLease&) = delete;

  Workspace* operator->() { return workspace_.get(); }
  Workspace& operator*() { return *workspace_; }

 private:
  std::unique_ptr<Workspace> workspace_;
};

}  // namespace kestrum::blockcodec
