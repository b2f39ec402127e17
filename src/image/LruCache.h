#pragma once
// A least-recently-used cache of fixed-size records keyed by a 32-bit number: a sector number
// for the drive's sector cache (2352-byte sectors), a disc time (matched by absoluteByte) for
// the .sub source's record cache (96-byte records).
//
// Every sector read passes through it, so once its room is set aside it allocates nothing:
// the entries sit in one array (key, record, and the recency list as previous/next
// numbers), found through an open-addressing table of entry numbers (linear probing, with
// backward-shift deletion so that no tombstones build up). prepare sets the records'
// storage aside and writes it once, so that filling the cache later meets no fresh memory
// (the first write of a fresh page can stall for milliseconds), and sets the entry array
// and the table aside for as many entries. A full cache gives the evicted entry's storage to
// the new key. Beyond what prepare covers (a larger capacity, or no prepare at all, as for
// the .sub records), the records' storage is set aside a chunk of kChunkRecords at a time as
// the cache fills, and the entry array and the table grow in steps that double, never beyond
// the capacity: a huge capacity setting costs nothing until it is filled, and filling it
// allocates once per chunk and once per doubling. Where no memory is left for more, the cache
// keeps what it holds as its capacity.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/CDTime.h"
#include "platform/PreparedMemory.h"

namespace kestrum {

template <size_t RecordSize>
class LruCache {
 public:
  explicit LruCache(uint32_t capacity = 10) : capacity_(capacity == 0 ? 1 : capacity) {}

  // Copies the record of key into out and marks it most recently used; false when absent.
  bool lookup(uint32_t key, uint8_t* out) {
    const size_t slot = slotOf(key);
    if (slot == kNoSlot) return false;
    const uint32_t e = table_[slot].entry;
    std::memcpy(out, entries_[e].record, RecordSize);
    makeNewest(e);
    return true;
  }

  // Stores a copy of record under key as the most recently used entry.
  void insert(uint32_t key, const uint8_t* record) {
    const size_t slot = slotOf(key);
    uint32_t e;
    if (slot != kNoSlot) {
      e = table_[slot].entry;
      makeNewest(e);
    } else if (size_ < capacity_ && !roomForOneMore() && size_ == 0) {
      return;  // no memory for even one record
    } else if (size_ >= capacity_) {
      // Full: the least recently used entry gives its storage to the new key.
      e = oldest_;
      unindex(slotOf(entries_[e].key));
      entries_[e].key = key;
      index(e);
      makeNewest(e);
    } else {
      e = newEntry();
      entries_[e].key = key;
      index(e);
      pushNewest(e);
      ++size_;
    }
    std::memcpy(entries_[e].record, record, RecordSize);
  }

  void evictOldest() {
    if (size_ == 0) return;
    const uint32_t e = oldest_;
    unindex(slotOf(entries_[e].key));
    unlink(e);
    entries_[e].newer = free_;  // the entry keeps its storage for the next new key
    free_ = e;
    --size_;
  }

  // Sets aside, and writes once, the storage of up to `records` entries (never more than the
  // capacity) and the room to index as many, so that inserting them later allocates nothing.
  // Does nothing once storage was set aside.
  void prepare(uint32_t records) {
    if (prepared_) return;
    prepared_ = true;
    const uint32_t n = std::min(records, capacity_);
    try {
      if (n > 0) newPool(n);
      makeRoom(n);
    } catch (const std::bad_alloc&) {
      // No room for it all now: the rest comes as the cache fills.
    }
  }

  // 0 counts as 1; entries beyond the new capacity are evicted, oldest first.
  void setCapacity(uint32_t n) {
    capacity_ = n == 0 ? 1 : n;
    while (size_ > capacity_) evictOldest();
  }

  uint32_t capacity() const { return capacity_; }
  // The records' storage set aside so far, in records.
  uint64_t recordsSetAside() const { return setAside_; }
  size_t size() const { return size_; }
  bool contains(uint32_t key) const { return slotOf(key) != kNoSlot; }

  // Keyed by a disc time's absolute byte.
  bool lookup(const CDTime& t, uint8_t* out) { return lookup(t.getAbsoluteByte(), out); }
  void insert(const CDTime& t, const uint8_t* record) { insert(t.getAbsoluteByte(), record); }
  bool contains(const CDTime& t) const { return contains(t.getAbsoluteByte()); }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr size_t kNoSlot = SIZE_MAX;
  static constexpr uint32_t kFirstRoom = 256;  // entries, when the cache grows without prepare

 public:
  static constexpr uint32_t kChunkRecords = 1024;  // records set aside at a time beyond prepare

 private:

  struct Entry {
    uint32_t key = 0;
    uint32_t newer = kNone;  // in the recency list; `newer` links the free entries
    uint32_t older = kNone;
    uint8_t* record = nullptr;  // RecordSize bytes: in the pool or allocated on its own
  };
  struct Slot {
    uint32_t key;
    uint32_t entry;  // kNone: empty
  };

  // Fibonacci hashing: the top bits of the product spread the keys (sector numbers in a row, or
  // disc times: multiples of the sector size) evenly over the table.
  size_t home(uint32_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }

  size_t slotOf(uint32_t key) const {
    if (table_.empty()) return kNoSlot;
    // The table is never more than half full, so an empty slot ends every probe.
    for (size_t i = home(key);; i = (i + 1) & mask_) {
      if (table_[i].entry == kNone) return kNoSlot;
      if (table_[i].key == key) return i;
    }
  }

  void index(uint32_t e) {
    size_t i = home(entries_[e].key);
    while (table_[i].entry != kNone) i = (i + 1) & mask_;
    table_[i] = {entries_[e].key, e};
  }

  // Empties the slot and moves later slots of its run back into the hole where their home
  // allows it, so that every key stays reachable from its home without gaps.
  void unindex(size_t hole) {
    for (size_t i = (hole + 1) & mask_; table_[i].entry != kNone; i = (i + 1) & mask_) {
      const size_t homeToHere = (i - home(table_[i].key)) & mask_;
      const size_t holeToHere = (i - hole) & mask_;
      if (homeToHere >= holeToHere) {
        table_[hole] = table_[i];
        hole = i;
      }
    }
    table_[hole].entry = kNone;
  }

  void unlink(uint32_t e) {
    Entry& entry = entries_[e];
    (entry.newer == kNone ? newest_ : entries_[entry.newer].older) = entry.older;
    (entry.older == kNone ? oldest_ : entries_[entry.older].newer) = entry.newer;
  }

  void pushNewest(uint32_t e) {
    entries_[e].newer = kNone;
    entries_[e].older = newest_;
    (newest_ == kNone ? oldest_ : entries_[newest_].newer) = e;
    newest_ = e;
  }

  void makeNewest(uint32_t e) {
    if (e == newest_) return;
    unlink(e);
    pushNewest(e);
  }

  // An entry for a new key, with its storage: a free one, else the next of the array.
  uint32_t newEntry() {
    if (free_ != kNone) {
      const uint32_t e = free_;
      free_ = entries_[e].newer;
      return e;
    }
    if (used_ == entries_.size()) {
      const uint64_t doubled = std::max<uint64_t>(kFirstRoom, uint64_t{used_} * 2);
      makeRoom(static_cast<uint32_t>(std::min<uint64_t>(capacity_, doubled)));
    }
    entries_[used_].record = takeStorage();
    return used_++;
  }

  uint8_t* takeStorage() {
    if (poolUsed_ == poolRecords_) newPool(std::min<uint32_t>(kChunkRecords, capacity_ - used_));
    return pools_.back().data() + size_t{poolUsed_++} * RecordSize;
  }

  // Storage for n more records, written once now. Changes nothing when it throws.
  void newPool(uint32_t n) {
    if (n == 0) n = 1;
    PreparedMemory pool(size_t{n} * RecordSize);
    pools_.reserve(pools_.size() + 1);
    pools_.push_back(std::move(pool));
    poolRecords_ = n;
    poolUsed_ = 0;
    setAside_ += n;
  }

  // Whether a new key can have an entry and storage: false, with the capacity lowered to what
  // the cache holds, when there is no memory for them.
  bool roomForOneMore() {
    if (free_ != kNone) return true;
    try {
      if (used_ == entries_.size()) {
        const uint64_t doubled = std::max<uint64_t>(kFirstRoom, uint64_t{used_} * 2);
        makeRoom(static_cast<uint32_t>(std::min<uint64_t>(capacity_, doubled)));
      }
      if (poolUsed_ == poolRecords_) newPool(std::min<uint32_t>(kChunkRecords, capacity_ - used_));
      return true;
    } catch (const std::bad_alloc&) {
      setCapacity(size_);
      return false;
    }
  }

  // Room for n entries: the array and a table at most half full, both written now. Changes
  // nothing when it throws.
  void makeRoom(uint32_t n) {
    if (n <= entries_.size()) return;
    uint64_t slots = 2;
    unsigned bits = 1;
    while (slots < uint64_t{n} * 2) {
      slots *= 2;
      ++bits;
    }
    if (slots > std::vector<Slot>().max_size()) throw std::bad_alloc();  // a 32-bit system
    std::vector<Slot> table(static_cast<size_t>(slots), Slot{0, kNone});
    entries_.reserve(n);
    entries_.resize(n);
    table_.swap(table);
    mask_ = static_cast<size_t>(slots) - 1;
    shift_ = 64 - bits;
    for (uint32_t e = newest_; e != kNone; e = entries_[e].older) index(e);
  }

  uint32_t capacity_;
  uint32_t size_ = 0;  // entries holding a key
  uint32_t used_ = 0;  // entries of the array handed out (holding a key or free)
  uint32_t newest_ = kNone, oldest_ = kNone, free_ = kNone;
  std::vector<Entry> entries_;
  std::vector<Slot> table_;
  size_t mask_ = 0;
  unsigned shift_ = 63;
  bool prepared_ = false;
  std::vector<PreparedMemory> pools_;  // the records' storage, the last one being filled
  uint32_t poolRecords_ = 0;           // records the last pool holds
  uint32_t poolUsed_ = 0;              // of them handed out
  uint64_t setAside_ = 0;
};

using SectorCache = LruCache<kSectorSize>;

}  // namespace kestrum
