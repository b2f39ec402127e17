/*
 * Allocates a zeroed buffer and touches all of it in the constructor. On Linux it maps memory
 * aligned for large pages; elsewhere, or when mapping fails, it uses the heap. A non-null mapping_
 * marks the first case and tells release how to give the memory back.
 */
#include "platform/PreparedMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kestrum {

namespace {

#ifdef __linux__
constexpr size_t kLargePage = size_t{2} << 20;
#endif

}  // namespace

PreparedMemory::PreparedMemory(size_t size) : size_(size) {
  if (size == 0) return;
#ifdef __linux__
  // Aligned to a large page, so that the whole buffer can be made of them.
  const size_t length = size + kLargePage;
  void* mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping != MAP_FAILED) {
    mapping_ = mapping;
    mapped_ = length;
    // Rounds up to a 2 MiB boundary: 0x1234000 becomes 0x1400000. The extra large page in length
    // leaves room for size bytes after it.
    const auto start = (reinterpret_cast<uintptr_t>(mapping) + kLargePage - 1) & ~uintptr_t{kLargePage - 1};
    bytes_ = reinterpret_cast<uint8_t*>(start);
    ::madvise(bytes_, size, MADV_HUGEPAGE);  // a hint: without it the pages are small
  }
#endif
  if (!bytes_) {
    bytes_ = static_cast<uint8_t*>(std::malloc(size));
    if (!bytes_) throw std::bad_alloc();
  }
  // Mapped pages already read as zero; writing them brings them in now, after the large-page hint
  // so that it can apply.
  std::memset(bytes_, 0, size);
}

PreparedMemory::~PreparedMemory() { release(); }

PreparedMemory::PreparedMemory(PreparedMemory&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)) {}

PreparedMemory& PreparedMemory::operator=(PreparedMemory&& other) noexcept {
  if (this != &other) {
    release();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
  }
  return *this;
}

void PreparedMemory::release() {
#ifdef __linux__
  if (mapping_) {
    ::munmap(mapping_, mapped_);
    mapping_ = nullptr;
    // bytes_ points inside the mapping, so it must be null before free sees it.
    bytes_ = nullptr;
  }
#endif
  std::free(bytes_);
  bytes_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

}  // namespace kestrum
