// Every sector read in cache mode "new" looks the sector cache up and inserts into it: once
// its room is set aside, neither may allocate. This program counts every operator new made
// on the calling thread while the reads run.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "image/LruCache.h"
#include "image/UncompressedFileInterface.h"
#include "platform/Settings.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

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

namespace kestrum {
namespace {

template <size_t RecordSize>
long allocationsOfAPreparedCache(uint32_t capacity) {
  LruCache<RecordSize> cache(capacity);
  cache.prepare(capacity);
  std::array<uint8_t, RecordSize> record{};
  std::mt19937 random(5);
  allocations = 0;
  counting = true;
  // Keys over four times the capacity: the cache fills, then evicts at most inserts.
  for (uint32_t i = 0; i < 20 * capacity; ++i) {
    const CDTime t = CDTime::fromFrames(150 + random() % (4 * capacity));
    record[0] = static_cast<uint8_t>(i);
    if (!cache.lookup(t, record.data())) cache.insert(t, record.data());
    if (i == 10 * capacity) {
      cache.setCapacity(capacity / 3);  // evicts two thirds, oldest first
      cache.setCapacity(capacity);      // and fills again into the room they left
    }
  }
  counting = false;
  EXPECT_EQ(cache.size(), capacity);
  return allocations.load();
}

TEST(CacheAllocation, APreparedCacheAllocatesNothingAsItFillsEvictsAndShrinks) {
  EXPECT_EQ(allocationsOfAPreparedCache<kSectorSize>(3000), 0);
  EXPECT_EQ(allocationsOfAPreparedCache<96>(3000), 0);  // the .sub records' size
}

TEST(CacheAllocation, ReadsInCacheModeNewAllocateNothingAfterTheFirst) {
  test::TempDir dir;
  test::writeFile(dir.file("game.bin"), test::patternImage(4000));
  Settings::values["cachemode"] = "new";
  Settings::values["cachesize"] = "500";
  UncompressedFileInterface reader;
  Settings::values.clear();
  reader.openFile(dir.file("game.bin"));
  ASSERT_EQ(reader.cacheMode, 1);
  reader.seek(CDTime::fromFrames(150));  // the first read sets the cache's room aside
  std::mt19937 random(9);
  int wrongSectors = 0;
  allocations = 0;
  counting = true;
  // Jumps followed by runs, as a game reads: new sectors, evictions and hits from the cache.
  for (int jump = 0; jump < 200; ++jump) {
    const uint32_t from = random() % 3900, run = 1 + random() % 60;
    for (uint32_t n = from; n < from + run; ++n) {
      reader.seek(CDTime::fromFrames(150 + n));
      wrongSectors += test::patternIndex(reader.getBuffer()) != n;
    }
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(wrongSectors, 0);
}

}  // namespace
}  // namespace kestrum
