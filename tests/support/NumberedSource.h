#pragma once
// A sector source for the drive's tests and benchmark, with no file behind it: sector n of a
// source with tag t holds the 32-bit number t << 24 | n over and over, so every byte read
// says where it came from. Its runs have a chosen length; a run can be made to fail, to cost
// a busy decoding time, or to wait at a gate until let through (or given up). It counts what
// the drive asked of it. Nothing in read allocates.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "base/Exception.h"
#include "formats/SectorSource.h"
#include "platform/RegularFile.h"

namespace kestrum::test {

class NumberedSource final : public SectorSource {
 public:
  static constexpr uint32_t kNoRun = UINT32_MAX;

  NumberedSource(uint32_t sectors, uint32_t runLength, uint32_t tag, std::string name = "numbered.bin")
      : sectors_(sectors), runLength_(runLength), tag_(tag), name_(std::move(name)) {}

  static uint32_t numberOf(uint32_t tag, uint32_t sector) { return tag << 24 | sector; }
  // Whether the 2352 bytes at sector are all sector `sector` of the source tagged tag.
  static bool holds(const uint8_t* bytes, uint32_t tag, uint32_t sector) {
    const uint32_t want = numberOf(tag, sector);
    for (size_t i = 0; i < 2352; i += 4) {
      uint32_t got;
      std::memcpy(&got, bytes + i, 4);
      if (got != want) return false;
    }
    return true;
  }

  // Reads of the run raise an Exception naming the file: as a damaged block, or with
  // asFile as a file whose reading fails (as RegularFile counts a failed read).
  void failRun(uint32_t run, bool asFile = false) {
    failsAsFile_ = asFile;
    failing_ = run;
  }
  // Each read of a run busies its thread this long (in pieces, giving up when abandoned).
  void setDecodeCost(std::chrono::microseconds cost) { cost_ = cost; }
  // Reads of the run wait until letThrough (or until given up).
  void holdRun(uint32_t run) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = run;
  }
  void letThrough() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = kNoRun;
    }
    gate_.notify_all();
  }
  // Waits (bounded) until a read of the held run is at the gate; false when none came.
  bool waitAtGate() {
    std::unique_lock<std::mutex> lock(mutex_);
    return gate_.wait_for(lock, std::chrono::seconds(20), [&] { return atGate_ > 0; });
  }

  uint32_t sectorCount() const override { return sectors_; }
  uint32_t runLength() const override { return runLength_; }
  const std::string& fileName() const override { return name_; }
  const char* formatName() const override { return "raw"; }
  void release() override { ++releases; }
  // With storesSubchannel, sector n's subchannel is its number over and over too.
  bool hasSubchannel() const override { return storesSubchannel; }
  void readSubchannel(uint32_t sector, uint8_t* out) override {
    if (!storesSubchannel) return SectorSource::readSubchannel(sector, out);
    const uint32_t number = numberOf(tag_, sector);
    for (size_t i = 0; i < 96; i += 4) std::memcpy(out + i, &number, 4);
  }

  void read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control) override {
    if (first + count > sectors_ || count == 0 || (runLength_ > 1 && first % runLength_ != 0) || count > runLength_ * 64) {
      ++badRequests;
      throw Exception("Bad request to " + name_);
    }
    const int now = ++inProgress;
    for (int seen = mostAtOnce; now > seen && !mostAtOnce.compare_exchange_weak(seen, now);) {
    }
    struct Leave {
      std::atomic<int>& n;
      ~Leave() { --n; }
    } leave{inProgress};
    const uint32_t run = first / runLength_;
    waitAtGateIfHeld(run, control);
    busy(control);
    if (run == failing_) {
      ++failures;
      if (failsAsFile_) noteReadFailure();
      throw Exception("Damaged block " + std::to_string(run) + " of " + name_);
    }
    for (uint32_t s = 0; s < count; ++s) {
      const uint32_t number = numberOf(tag_, first + s);
      for (size_t i = 0; i < 2352; i += 4) std::memcpy(out + size_t{s} * 2352 + i, &number, 4);
    }
    ++reads;
    if (std::this_thread::get_id() == readerThread) ++readsOnReaderThread;
  }

  bool storesSubchannel = false;
  // The thread counted apart in readsOnReaderThread (the test's own, by default).
  std::thread::id readerThread = std::this_thread::get_id();
  std::atomic<uint64_t> reads{0};  // completed
  std::atomic<uint64_t> readsOnReaderThread{0};
  std::atomic<uint64_t> abandoned{0};
  std::atomic<uint64_t> failures{0};
  std::atomic<uint64_t> releases{0};
  std::atomic<uint64_t> badRequests{0};
  std::atomic<int> inProgress{0};
  std::atomic<int> mostAtOnce{0};
  // Counts the reads given up here as well: it outlives the source.
  std::atomic<uint64_t>* abandonTally = nullptr;

 private:
  void giveUpIfAsked(const SectorReadControl& control) {
    if (control.abandon && control.abandon->load()) {
      ++abandoned;
      if (abandonTally) ++*abandonTally;
      throw SectorReadAbandoned{};
    }
  }
  void waitAtGateIfHeld(uint32_t run, const SectorReadControl& control) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (held_ != run) return;
    ++atGate_;
    gate_.notify_all();
    while (held_ == run) {
      gate_.wait_for(lock, std::chrono::milliseconds(1));
      if (control.abandon && control.abandon->load()) {
        --atGate_;
        lock.unlock();
        giveUpIfAsked(control);
      }
    }
    --atGate_;
  }
  void busy(const SectorReadControl& control) {
    if (cost_.count() == 0) return giveUpIfAsked(control);
    const auto end = std::chrono::steady_clock::now() + cost_;
    volatile uint32_t sink = 0;
    while (std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < 2000; ++i) sink = sink + static_cast<uint32_t>(i);
      giveUpIfAsked(control);
    }
  }

  const uint32_t sectors_;
  const uint32_t runLength_;
  const uint32_t tag_;
  const std::string name_;
  std::atomic<uint32_t> failing_{kNoRun};
  std::atomic<bool> failsAsFile_{false};
  std::chrono::microseconds cost_{0};
  std::mutex mutex_;
  std::condition_variable gate_;
  uint32_t held_ = kNoRun;
  int atGate_ = 0;
};

}  // namespace kestrum::test
