#include "support/CountedAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
std::atomic<long> allocations{0};
// Out of line, so that the compiler does not pair this free with the operator new below.
__attribute__((noinline)) void release(void* p) { std::free(p); }
}  // namespace

void* operator new(std::size_t size) {
  if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

namespace kestrum::test {

CountedAllocations::CountedAllocations() {
  allocations = 0;
  counting = true;
}

long CountedAllocations::stop() {
  counting = false;
  return allocations.load();
}

CountedAllocations::~CountedAllocations() { counting = false; }

}  // namespace kestrum::test
