// Every sector read of a disc with a sector cache looks the cache up and inserts into it: once
// its room is set aside, neither may allocate. This program counts every operator new made
// on the calling thread while the reads run.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "image/LruCache.h"
#include "drive/Disc.h"
#include "support/Fixtures.h"
#include "support/CountedAllocations.h"
#include "support/TempDir.h"

namespace kestrum {
namespace {

template <size_t RecordSize>
long allocationsOfAPreparedCache(uint32_t capacity) {
  LruCache<RecordSize> cache(capacity);
  cache.prepare(capacity);
  std::array<uint8_t, RecordSize> record{};
  std::mt19937 random(5);
  test::CountedAllocations counted;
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
  const long allocations = counted.stop();
  EXPECT_EQ(cache.size(), capacity);
  return allocations;
}

TEST(CacheAllocation, APreparedCacheAllocatesNothingAsItFillsEvictsAndShrinks) {
  EXPECT_EQ(allocationsOfAPreparedCache<kSectorSize>(3000), 0);
  EXPECT_EQ(allocationsOfAPreparedCache<96>(3000), 0);  // the .sub records' size
}

// A capacity far beyond what is prepared (the plug-in's "cachesize" on a small disc) costs
// its storage only as records come, a chunk at a time: filling 5,000 records allocates a few
// times (each chunk, each doubling of the index), and hits and evictions then allocate nothing.
TEST(CacheAllocation, ACacheTakesItsMemoryAChunkAtATimeAsItFills) {
  LruCache<kSectorSize> cache(1000000);
  cache.prepare(SectorCache::kChunkRecords);
  EXPECT_EQ(cache.recordsSetAside(), SectorCache::kChunkRecords);
  std::array<uint8_t, kSectorSize> record{};
  for (uint32_t i = 0; i < 100; ++i) cache.insert(CDTime::fromFrames(150 + i), record.data());
  EXPECT_EQ(cache.recordsSetAside(), SectorCache::kChunkRecords) << "nothing more for a hundred records";
  test::CountedAllocations counted;
  for (uint32_t i = 100; i < 5000; ++i) cache.insert(CDTime::fromFrames(150 + i), record.data());
  const long filling = counted.stop();
  EXPECT_EQ(cache.size(), 5000u);
  EXPECT_LT(cache.recordsSetAside(), 5000u + SectorCache::kChunkRecords);
  EXPECT_GT(filling, 0);
  EXPECT_LE(filling, 20) << "once per chunk and per doubling, not per record";
  cache.setCapacity(5000);  // full now: new keys take the oldest's storage
  test::CountedAllocations again;
  for (uint32_t i = 0; i < 20000; ++i) {
    const CDTime t = CDTime::fromFrames(150 + (i * 7919) % 9000);
    if (!cache.lookup(t, record.data())) cache.insert(t, record.data());
  }
  EXPECT_EQ(again.stop(), 0);
}

TEST(CacheAllocation, ReadsThroughTheSectorCacheAllocateNothingAfterTheFirst) {
  test::TempDir dir;
  test::writeFile(dir.file("game.bin"), test::patternImage(4000));
  DriveSettings settings;
  settings.cacheSectors = 500;
  settings.readAhead = false;  // every read on this thread, where allocations are counted
  std::unique_ptr<Disc> disc = Disc::open(dir.file("game.bin"), settings);
  std::vector<uint8_t> sector(kSectorSize);
  disc->read(CDTime::fromFrames(150), sector.data());
  std::mt19937 random(9);
  int wrongSectors = 0;
  test::CountedAllocations counted;
  // Jumps followed by runs, as a game reads: new sectors, evictions and hits from the cache.
  for (int jump = 0; jump < 200; ++jump) {
    const uint32_t from = random() % 3900, run = 1 + random() % 60;
    for (uint32_t n = from; n < from + run; ++n) {
      disc->read(CDTime::fromFrames(150 + n), sector.data());
      wrongSectors += test::patternIndex(sector.data()) != n;
    }
  }
  const long allocations = counted.stop();
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(wrongSectors, 0);
}

}  // namespace
}  // namespace kestrum
