#pragma once
// The hunks of a CHD restored in order for one pass over it (verify), decoded ahead on worker
// threads (tool/InOrderWorkers), each on a copy of the file of its own (a ChdFile restores
// behind one cache). The caller asks for hunk 0, 1, 2, ... in turn; a hunk that cannot be
// restored raises its error, as the file raised it, when the caller asks for it, and the hunks
// after it still come.
#include <cstdint>
#include <memory>
#include <vector>

#include "tool/InOrderWorkers.h"

namespace kestrum {

class ChdFile;

class ChdHunkPrefetcher {
 public:
  // copies: the same file opened once more for each worker; none: each hunk restored from chd
  // on the caller's thread.
  ChdHunkPrefetcher(ChdFile& chd, std::vector<std::unique_ptr<ChdFile>> copies);
  ChdHunkPrefetcher(const ChdHunkPrefetcher&) = delete;
  ChdHunkPrefetcher& operator=(const ChdHunkPrefetcher&) = delete;

  // Hunk h's bytes, valid until the next call; h one more than the last asked.
  const uint8_t* hunk(uint32_t h);

 private:
  ChdFile& chd_;
  std::vector<std::unique_ptr<ChdFile>> copies_;
  uint32_t perHunk_, hunkBytes_;
  std::vector<std::vector<uint8_t>> slots_;
  InOrderWorkers workers_;  // last: stopped before the copies and slots go
  bool working_ = false;
};

}  // namespace kestrum
