#pragma once
// A least-recently-used cache of fixed-size records keyed by disc time (matched by
// absoluteByte). Serves the reader's sector cache (2352-byte sectors) and the .sub
// source's record cache (96-byte records). In steady state an insertion reuses the
// storage of the entry it evicts, so a full cache allocates nothing. prepare sets the
// records' storage aside and writes it once, so that filling the cache later meets no fresh
// memory (the first write of a fresh page can stall for milliseconds).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <list>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "base/CDTime.h"
#include "platform/PreparedMemory.h"

namespace kestrum {

template <size_t RecordSize>
class LruCache {
 public:
  explicit LruCache(uint32_t capacity = 10) : capacity_(capacity == 0 ? 1 : capacity) {}

  // Copies the record of t into out and marks it most recently used; false when absent.
  bool lookup(const CDTime& t, uint8_t* out) {
    const auto it = entries_.find(t.getAbsoluteByte());
    if (it == entries_.end()) return false;
    std::memcpy(out, it->second.data, RecordSize);
    recency_.splice(recency_.begin(), recency_, it->second.place);
    return true;
  }

  // Stores a copy of record under t as the most recently used entry.
  void insert(const CDTime& t, const uint8_t* record) {
    const uint32_t key = t.getAbsoluteByte();
    if (const auto it = entries_.find(key); it != entries_.end()) {
      std::memcpy(it->second.data, record, RecordSize);
      recency_.splice(recency_.begin(), recency_, it->second.place);
      return;
    }
    if (entries_.size() >= capacity_) {
      // Full: the least recently used entry gives its storage to the new key.
      auto node = entries_.extract(recency_.back());
      recency_.splice(recency_.begin(), recency_, std::prev(recency_.end()));
      recency_.front() = key;
      node.key() = key;
      std::memcpy(node.mapped().data, record, RecordSize);
      node.mapped().place = recency_.begin();
      entries_.insert(std::move(node));
      return;
    }
    uint8_t* storage = takeStorage();
    recency_.push_front(key);
    auto& entry = entries_[key];
    entry.data = storage;
    std::memcpy(entry.data, record, RecordSize);
    entry.place = recency_.begin();
  }

  void evictOldest() {
    if (recency_.empty()) return;
    const auto it = entries_.find(recency_.back());
    spare_.push_back(it->second.data);
    entries_.erase(it);
    recency_.pop_back();
  }

  // Sets aside, and writes once, the storage of up to `records` entries (never more than the
  // capacity), and makes room in the map for as many, so that inserting them later neither
  // allocates record storage nor rehashes. Does nothing once storage was set aside.
  void prepare(uint32_t records) {
    if (prepared_) return;
    prepared_ = true;
    try {
      pool_ = PreparedMemory(size_t{std::min(records, capacity_)} * RecordSize);
      poolRecords_ = std::min(records, capacity_);
      entries_.reserve(poolRecords_);
    } catch (const std::bad_alloc&) {
      // No room for it all now: the records come one at a time as the cache fills.
    }
  }

  // 0 counts as 1; entries beyond the new capacity are evicted, oldest first.
  void setCapacity(uint32_t n) {
    capacity_ = n == 0 ? 1 : n;
    while (entries_.size() > capacity_) evictOldest();
  }

  uint32_t capacity() const { return capacity_; }
  size_t size() const { return entries_.size(); }
  bool contains(const CDTime& t) const { return entries_.count(t.getAbsoluteByte()) != 0; }

 private:
  struct Entry {
    uint8_t* data;  // RecordSize bytes: in the pool, given back or allocated on its own
    std::list<uint32_t>::iterator place;
  };
  using Record = std::array<uint8_t, RecordSize>;

  uint8_t* takeStorage() {
    if (!spare_.empty()) {
      uint8_t* storage = spare_.back();
      spare_.pop_back();
      return storage;
    }
    if (poolUsed_ < poolRecords_) return pool_.data() + size_t{poolUsed_++} * RecordSize;
    own_.push_back(std::make_unique<Record>());
    return own_.back()->data();
  }

  uint32_t capacity_;
  bool prepared_ = false;
  PreparedMemory pool_;
  uint32_t poolRecords_ = 0;
  uint32_t poolUsed_ = 0;
  std::vector<uint8_t*> spare_;               // storage of evicted entries, free again
  std::vector<std::unique_ptr<Record>> own_;  // records beyond the pool
  std::list<uint32_t> recency_;  // most recently used first
  std::unordered_map<uint32_t, Entry> entries_;
};

using SectorCache = LruCache<kSectorSize>;

}  // namespace kestrum
