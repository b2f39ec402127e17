#pragma once
// A large buffer written once when it is made, so that later writes meet no fresh memory.
// The first write of a fresh page can stall a thread for milliseconds (on a virtual machine
// most of all); where the system offers large pages the buffer asks for them, which makes
// writing it once many times cheaper.
#include <cstddef>
#include <cstdint>

namespace kestrum {

class PreparedMemory {
 public:
  PreparedMemory() = default;
  // size bytes, all zero; throws std::bad_alloc when there is no room.
  explicit PreparedMemory(size_t size);
  ~PreparedMemory();
  PreparedMemory(PreparedMemory&& other) noexcept;
  PreparedMemory& operator=(PreparedMemory&& other) noexcept;
  PreparedMemory(const PreparedMemory&) = delete;
  PreparedMemory& operator=(const PreparedMemory&) = delete;

  uint8_t* data() const { return bytes_; }
  size_t size() const { return size_; }

 private:
  void release();
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;  // bytes mapped from the system (0: taken from the heap)
  void* mapping_ = nullptr;
};

}  // namespace kestrum
