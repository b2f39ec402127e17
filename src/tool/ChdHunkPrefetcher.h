#pragma once
// The hunks of a CHD restored in order for one pass over it (verify), decoded ahead on worker
// threads, each on a copy of the file of its own (a ChdFile restores behind one cache). The
// caller asks for hunk 0, 1, 2, ... in turn; a hunk that cannot be restored raises its error,
// as the file raised it, when the caller asks for it, and the hunks after it still come.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrum {

class ChdFile;

class ChdHunkPrefetcher {
 public:
  // copies: the same file opened once more for each worker; none: each hunk restored from chd
  // on the caller's thread.
  ChdHunkPrefetcher(ChdFile& chd, std::vector<std::unique_ptr<ChdFile>> copies);
  // Stops the workers (each finishes the hunk in hand) and waits for them.
  ~ChdHunkPrefetcher();
  ChdHunkPrefetcher(const ChdHunkPrefetcher&) = delete;
  ChdHunkPrefetcher& operator=(const ChdHunkPrefetcher&) = delete;

  // Hunk h's bytes, valid until the next call; h one more than the last asked.
  const uint8_t* hunk(uint32_t h);

 private:
  struct Slot {
    std::vector<uint8_t> bytes;
    int64_t hunk = -1;  // the hunk it holds once done
    std::exception_ptr error;
  };
  void work(ChdFile& copy);

  ChdFile& chd_;
  std::vector<std::unique_ptr<ChdFile>> copies_;
  uint32_t count_, perHunk_, hunkBytes_;
  std::vector<Slot> slots_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;  // the caller moved on, or the workers stop
  std::condition_variable done_;  // a hunk was restored
  uint32_t next_ = 0;             // the next hunk a worker takes
  uint32_t asked_ = 0;            // the hunk the caller has in hand
  bool stopping_ = false;
};

}  // namespace kestrum
