#pragma once
// A least-recently-used cache of fixed-size records keyed by disc time (matched by
// absoluteByte). Serves the reader's sector cache (2352-byte sectors) and the .sub
// source's record cache (96-byte records). In steady state an insertion reuses the
// storage of the entry it evicts, so a full cache allocates nothing.
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <list>
#include <unordered_map>

#include "base/CDTime.h"

namespace kestrum {

template <size_t RecordSize>
class LruCache {
 public:
  explicit LruCache(uint32_t capacity = 10) : capacity_(capacity == 0 ? 1 : capacity) {}

  // Copies the record of t into out and marks it most recently used; false when absent.
  bool lookup(const CDTime& t, uint8_t* out) {
    const auto it = entries_.find(t.getAbsoluteByte());
    if (it == entries_.end()) return false;
    std::memcpy(out, it->second.data.data(), RecordSize);
    recency_.splice(recency_.begin(), recency_, it->second.place);
    return true;
  }

  // Stores a copy of record under t as the most recently used entry.
  void insert(const CDTime& t, const uint8_t* record) {
    const uint32_t key = t.getAbsoluteByte();
    if (const auto it = entries_.find(key); it != entries_.end()) {
      std::memcpy(it->second.data.data(), record, RecordSize);
      recency_.splice(recency_.begin(), recency_, it->second.place);
      return;
    }
    if (entries_.size() >= capacity_) {
      // Full: the least recently used entry gives its storage to the new key.
      auto node = entries_.extract(recency_.back());
      recency_.splice(recency_.begin(), recency_, std::prev(recency_.end()));
      recency_.front() = key;
      node.key() = key;
      std::memcpy(node.mapped().data.data(), record, RecordSize);
      node.mapped().place = recency_.begin();
      entries_.insert(std::move(node));
      return;
    }
    recency_.push_front(key);
    auto& entry = entries_[key];
    std::memcpy(entry.data.data(), record, RecordSize);
    entry.place = recency_.begin();
  }

  void evictOldest() {
    if (recency_.empty()) return;
    entries_.erase(recency_.back());
    recency_.pop_back();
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
    std::array<uint8_t, RecordSize> data;
    std::list<uint32_t>::iterator place;
  };
  uint32_t capacity_;
  std::list<uint32_t> recency_;  // most recently used first
  std::unordered_map<uint32_t, Entry> entries_;
};

using SectorCache = LruCache<kSectorSize>;

}  // namespace kestrum
