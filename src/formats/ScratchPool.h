#pragma once
// The decode buffers of a source, lent for the life of one read: a kept one, else a new one;
// kept again afterwards (two at most), unless the source was released meanwhile, so that a
// released source holds none.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kestrum {

template <typename Scratch>
class ScratchPool {
 public:
  class Lease {
   public:
    Lease(ScratchPool& pool, std::unique_ptr<Scratch> scratch, uint64_t releases)
        : pool_(pool), scratch_(std::move(scratch)), releases_(releases) {}
    ~Lease() {
      std::lock_guard<std::mutex> lock(pool_.mutex_);
      if (pool_.spare_.size() < 2 && pool_.releases_ == releases_) pool_.spare_.push_back(std::move(scratch_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Scratch& operator*() { return *scratch_; }
    Scratch* operator->() { return scratch_.get(); }

   private:
    ScratchPool& pool_;
    std::unique_ptr<Scratch> scratch_;
    uint64_t releases_;
  };

  // make() builds a new scratch when none is kept.
  template <typename Make>
  Lease lease(Make make) {
    std::unique_ptr<Scratch> scratch;
    uint64_t releases = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      releases = releases_;
      if (!spare_.empty()) {
        scratch = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    if (!scratch) scratch = make();
    return Lease(*this, std::move(scratch), releases);
  }

  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++releases_;
    spare_.clear();
  }

  std::size_t kept() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return spare_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Scratch>> spare_;
  uint64_t releases_ = 0;  // a scratch in use across a release is not kept
};

}  // namespace kestrum
