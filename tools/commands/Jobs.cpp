/*
 * Runs numbered jobs on a pool of threads, or in the caller's thread when one is enough, and folds
 * their statuses into one. runJobsInOrder wraps the work so that reports come in number order
 * however the jobs finish.
 */
#include "commands/Jobs.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "TerminalDialogs.h"
#include "commands/ExitStatus.h"

namespace kestrum::cli {

int runJobs(size_t count, unsigned jobs, TerminalDialogs& terminal, const std::function<int(size_t)>& work) {
  // 0 jobs counts as 1, and 8 threads for 3 jobs become 3.
  const size_t threads = std::min<size_t>(std::max(1u, jobs), count);
  if (threads <= 1) {
    int status = 0;
    for (size_t i = 0; i < count; ++i) {
      if (interrupted) return kInterrupted;
      const int outcome = work(i);
      if (outcome == kInterrupted) return outcome;
      if (outcome != 0) status = outcome;
    }
    return status;
  }
  std::atomic<size_t> next{0};
  std::mutex mutex;
  int status = 0;
  bool stopped = false;
  terminal.beginRun(count);
  const auto worker = [&] {
    // The atomic increment gives each number to one thread only.
    for (size_t i = next++; i < count && !interrupted; i = next++) {
      const int outcome = work(i);
      terminal.discDone();
      // Guards status and stopped, which the workers share.
      std::lock_guard<std::mutex> lock(mutex);
      if (outcome == kInterrupted) stopped = true;
      if (outcome != 0) status = outcome;
    }
  };
  std::vector<std::thread> pool;
  for (size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (auto& thread : pool) thread.join();
  terminal.endRun();
  return stopped || interrupted ? kInterrupted : status;
}

int runJobsInOrder(size_t count, unsigned jobs, TerminalDialogs& terminal, const std::function<int(size_t)>& work,
                   const std::function<void(size_t)>& report) {
  std::mutex mutex;
  std::vector<bool> done(count, false);
  size_t reported = 0;
  return runJobs(count, jobs, terminal, [&](size_t i) {
    const int status = work(i);
    std::lock_guard<std::mutex> lock(mutex);
    // If job 1 ends before job 0, its report waits; job 0 then reports both. Reports run under the
    // lock, one at a time.
    done[i] = true;
    while (reported < count && done[reported]) report(reported++);
    return status;
  });
}

}  // namespace kestrum::cli
