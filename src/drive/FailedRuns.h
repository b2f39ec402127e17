#pragma once
// The last runs that failed to read, with their errors: a failed run raises its error again
// on every read that needs it, without reading it again, for as long as it is remembered.
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

namespace kestrum {

class FailedRuns {
 public:
  static constexpr size_t kRemembered = 16;

  FailedRuns() { failures_.reserve(kRemembered); }

  // The error of run, or null when it is not remembered as failed.
  std::exception_ptr find(uint32_t run) const {
    for (const auto& [failed, error] : failures_)
      if (failed == run) return error;
    return nullptr;
  }

  // Remembers the error of run; the oldest failure goes when kRemembered are kept.
  void add(uint32_t run, std::exception_ptr error) {
    if (failures_.size() == kRemembered) failures_.erase(failures_.begin());
    failures_.emplace_back(run, std::move(error));
  }

 private:
  std::vector<std::pair<uint32_t, std::exception_ptr>> failures_;  // oldest first
};

}  // namespace kestrum
