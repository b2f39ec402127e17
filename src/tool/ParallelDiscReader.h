#pragma once
// A tool's reader of a whole disc in order, for conversions: the disc's runs (compressed
// blocks, CHD hunks, stretches of an audio file) are decoded on worker threads ahead of the
// reader and handed over in order. Plain files and compressed tracks are read by every worker
// through the caller's sources (their reads run side by side); for a source that decodes
// behind a lock of its own (a CHD, an .ecm, an audio file) each worker opens the disc again,
// at its first run of such a source, and reads its own copy. The
// plug-in's open disc and its one read-ahead are not involved: this is for one pass of a
// tool over a disc (the CHD writer, a conversion between track formats).
//
// Reads are meant to go forward: a read ahead of the runs in hand lets the runs before it go;
// a read before them (rare: the writer reads forward) is read on the caller's thread from the
// caller's sources. Reads come from one thread. A run that failed raises its error, as the
// source raised it, at every read that needs it, and at no other: the runs beside it read as
// they are; a worker's disc that did not open raises at the first read it should serve.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "formats/SectorSource.h"
#include "tool/InOrderWorkers.h"

namespace kestrum {

class Disc;

class ParallelDiscReader {
 public:
  // sources: the disc's sources laid end to end (the caller's, kept open meanwhile); open:
  // opens the same disc once more (called on each worker's thread); workers: the threads that
  // decode (0: every read on the caller's thread, from sources; at most one per core).
  using OpenDisc = std::function<std::unique_ptr<Disc>()>;
  ParallelDiscReader(std::vector<SectorSource*> sources, OpenDisc open, unsigned workers);
  // Stops the workers (each finishes the run in hand) and waits for them.
  ~ParallelDiscReader();
  ParallelDiscReader(const ParallelDiscReader&) = delete;
  ParallelDiscReader& operator=(const ParallelDiscReader&) = delete;

  uint32_t sectorCount() const { return total_; }
  // count sectors from first on (numbered from the disc's first sector) into out.
  void read(uint32_t first, uint32_t count, uint8_t* out);

  // Whether workers decoding ahead pay for a disc of these sources: false when every source
  // is a plain file, where a read costs a copy.
  static bool worthWorkers(const std::vector<SectorSource*>& sources);

 private:
  struct Task {  // whole runs of one source
    uint32_t first, count;  // disc sectors
    size_t source;
  };
  struct Slot {
    std::vector<uint8_t> sectors;
    std::vector<std::exception_ptr> runErrors;  // each run's, once a read of the whole task failed
  };
  // A worker's own copy of the disc, opened at its first run of a source that is not shared.
  struct OwnDisc {
    bool opened = false;
    std::unique_ptr<Disc> disc;  // null: the caller's sources are read
    std::exception_ptr error;
  };

  void work(unsigned worker, uint64_t task, size_t slot);
  SectorSource& sourceFor(unsigned worker, size_t source);
  void readDirect(uint32_t first, uint32_t count, uint8_t* out);
  size_t taskOf(uint32_t sector) const;

  std::vector<SectorSource*> sources_;
  std::vector<uint32_t> starts_;  // each source's first disc sector
  std::vector<bool> shared_;      // read by every worker on the caller's object
  uint32_t total_ = 0;
  OpenDisc open_;
  std::vector<Task> tasks_;
  std::vector<Slot> slots_;
  std::vector<OwnDisc> own_;  // each worker's
  std::unique_ptr<InOrderWorkers> workers_;  // null: every read on the caller's thread
};

}  // namespace kestrum
