#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "image/LruCache.h"

using namespace kestrum;

namespace {

// What the cache must do, written the plain way: a list, most recently used first.
class ReferenceLru {
 public:
  explicit ReferenceLru(uint32_t capacity) : capacity_(std::max(capacity, 1u)) {}

  bool lookup(uint32_t key, uint32_t* tag) {
    const auto it = find(key);
    if (it == items_.end()) return false;
    *tag = it->second;
    items_.splice(items_.begin(), items_, it);
    return true;
  }
  void insert(uint32_t key, uint32_t tag) {
    if (const auto it = find(key); it != items_.end()) items_.erase(it);
    items_.emplace_front(key, tag);
    if (items_.size() > capacity_) items_.pop_back();
  }
  void evictOldest() {
    if (!items_.empty()) items_.pop_back();
  }
  void setCapacity(uint32_t n) {
    capacity_ = std::max(n, 1u);
    while (items_.size() > capacity_) items_.pop_back();
  }
  bool contains(uint32_t key) const {
    return std::any_of(items_.begin(), items_.end(), [&](const auto& item) { return item.first == key; });
  }
  size_t size() const { return items_.size(); }

 private:
  std::list<std::pair<uint32_t, uint32_t>>::iterator find(uint32_t key) {
    return std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item.first == key; });
  }
  std::list<std::pair<uint32_t, uint32_t>> items_;
  size_t capacity_;
};

// A record of 8 bytes: a tag that is new at every insert, and its complement.
using SmallCache = LruCache<8>;
std::array<uint8_t, 8> recordOf(uint32_t tag) {
  std::array<uint8_t, 8> record;
  const uint32_t complement = ~tag;
  std::memcpy(record.data(), &tag, 4);
  std::memcpy(record.data() + 4, &complement, 4);
  return record;
}

}  // namespace

TEST(LruCache, AgreesWithAListAcrossRandomInsertsLookupsEvictionsAndCapacityChanges) {
  // Few keys for the capacity, so that hits, misses and evictions all come often; with small
  // tables the runs of the open-addressing table wrap past its end and eviction deletes
  // inside runs. Keys are disc times in a row (multiples of the sector size) or spread over a
  // whole disc; the cache is prepared for its capacity, for part of it, or not at all (then
  // its room grows as it fills, past the first step of 256 entries in the larger cases).
  struct Case {
    uint32_t capacity, keys, prepared;
    bool spread;
  };
  const Case cases[] = {{1, 4, 0, false},     {2, 6, 2, true},       {3, 12, 3, false},    {8, 30, 8, true},
                        {8, 30, 0, false},    {40, 120, 20, false},  {40, 120, 0, true},   {600, 1500, 0, false},
                        {1000, 1300, 5000, true}};
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", keys " + std::to_string(c.keys) + ", prepared " +
                   std::to_string(c.prepared) + (c.spread ? ", spread" : ", in a row") + ", seed " +
                   std::to_string(seed));
      std::mt19937 random(seed);
      std::vector<uint32_t> frames(c.keys);
      for (uint32_t i = 0; i < c.keys; ++i) frames[i] = c.spread ? random() % 360000 : 150 + i;
      std::sort(frames.begin(), frames.end());
      frames.erase(std::unique(frames.begin(), frames.end()), frames.end());

      SmallCache cache(c.capacity);
      ReferenceLru model(c.capacity);
      if (c.prepared) cache.prepare(c.prepared);
      uint32_t tag = 0;
      std::array<uint8_t, 8> out{};
      for (int step = 0; step < 20000; ++step) {
        const uint32_t f = frames[random() % frames.size()];
        const CDTime t = CDTime::fromFrames(f);
        const uint32_t key = t.getAbsoluteByte();
        const uint32_t what = random() % 100;
        if (what < 45) {
          ++tag;
          cache.insert(t, recordOf(tag).data());
          model.insert(key, tag);
        } else if (what < 90) {
          uint32_t expected = 0;
          const bool held = model.lookup(key, &expected);
          ASSERT_EQ(cache.lookup(t, out.data()), held) << "frame " << f << " at step " << step;
          if (held) {
            ASSERT_EQ(out, recordOf(expected)) << "frame " << f << " at step " << step;
          }
        } else if (what < 97) {
          cache.evictOldest();
          model.evictOldest();
        } else {
          const uint32_t n = random() % (2 * c.capacity + 1);  // 0 counts as 1
          cache.setCapacity(n);
          model.setCapacity(n);
          ASSERT_EQ(cache.capacity(), std::max(n, 1u));
        }
        ASSERT_EQ(cache.size(), model.size()) << "at step " << step;
        if (step % 97 == 0) {
          for (uint32_t g : frames) {
            const CDTime u = CDTime::fromFrames(g);
            ASSERT_EQ(cache.contains(u), model.contains(u.getAbsoluteByte())) << "frame " << g << " at step " << step;
          }
        }
      }
    }
  }
}

namespace {

CDTime frame(uint32_t n) { return CDTime::fromFrames(150 + n); }  // the n-th sector of the file

}  // namespace

TEST(SectorCacheStorage, RecordsStayTheirOwnWhetherInTheSetAsidePartOrBeyondIt) {
  // Storage set aside for fewer records than the capacity, more, or none; then the capacity
  // shrinks and grows again: every record still held reads back as it was stored.
  struct Case {
    uint32_t capacity, prepared;
  };
  for (const Case c : {Case{6, 3}, Case{6, 100}, Case{6, 0}, Case{1, 1}}) {
    SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", prepared " + std::to_string(c.prepared));
    SectorCache cache(c.capacity);
    if (c.prepared) cache.prepare(c.prepared);
    std::array<uint8_t, kSectorSize> sector{}, out{};
    auto store = [&](uint32_t n) {
      sector.fill(static_cast<uint8_t>(n));
      cache.insert(frame(n), sector.data());
    };
    auto holds = [&](uint32_t n) { return cache.lookup(frame(n), out.data()) && out.front() == n && out.back() == n; };
    for (uint32_t n = 0; n < 10; ++n) store(n);
    for (uint32_t n = 0; n < 10; ++n) EXPECT_EQ(holds(n), n + c.capacity >= 10) << n;
    cache.setCapacity(c.capacity > 1 ? c.capacity / 2 : 1);  // the oldest give their storage back
    cache.setCapacity(c.capacity);
    for (uint32_t n = 20; n < 20 + c.capacity; ++n) store(n);
    EXPECT_EQ(cache.size(), c.capacity);
    for (uint32_t n = 20; n < 20 + c.capacity; ++n) EXPECT_TRUE(holds(n)) << n;
    store(20);  // stored again under the same time: replaced in place
    EXPECT_TRUE(holds(20));
  }
}
