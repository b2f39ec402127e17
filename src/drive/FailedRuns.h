#pragma once
// The last runs that failed to read, with their errors and whether reading their file failed
// (the system's error, a file cut short or changed) rather than their bytes (a damaged
// block). The read-ahead passes over a run remembered here rather than read it again and
// again; a reader reads it again as the drive decides, and it is forgotten once it reads.
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

namespace kestrum {

class FailedRuns {
 public:
  static constexpr size_t kRemembered = 16;

  FailedRuns() { failures_.reserve(kRemembered); }

  struct Failure {
    uint32_t run;
    std::exception_ptr error;
    bool fileFailed;
  };

  // The failure of run, or null when it is not remembered as failed.
  const Failure* find(uint32_t run) const {
    for (const Failure& f : failures_)
      if (f.run == run) return &f;
    return nullptr;
  }

  void forget(uint32_t run) {
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
      if (it->run == run) {
        failures_.erase(it);
        return;
      }
    }
  }

  // Remembers the error of run (in place of an earlier one); the oldest failure goes when kRemembered are kept.
  void add(uint32_t run, std::exception_ptr error, bool fileFailed) {
    forget(run);
    if (failures_.size() == kRemembered) failures_.erase(failures_.begin());
    failures_.push_back(Failure{run, std::move(error), fileFailed});
  }

 private:
  std::vector<Failure> failures_;  // oldest first
};

}  // namespace kestrum
