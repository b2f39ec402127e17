#pragma once
// The last runs that failed to read, with their errors. The read-ahead passes over a run
// remembered here rather than read it again and again; a reader that needs it reads it again
// (a disk that failed for a moment answers again), and it is forgotten once it reads.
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

  void forget(uint32_t run) {
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
      if (it->first == run) {
        failures_.erase(it);
        return;
      }
    }
  }

  // Remembers the error of run (in place of an earlier one); the oldest failure goes when kRemembered are kept.
  void add(uint32_t run, std::exception_ptr error) {
    forget(run);
    if (failures_.size() == kRemembered) failures_.erase(failures_.begin());
    failures_.emplace_back(run, std::move(error));
  }

 private:
  std::vector<std::pair<uint32_t, std::exception_ptr>> failures_;  // oldest first
};

}  // namespace kestrum
