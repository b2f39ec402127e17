#pragma once
// The open disc's sectors: its sources laid end to end, the runs read ahead and the sectors
// kept. One read-ahead thread per drive (not per file) keeps the next runs of whoever reads
// sequentially ready, aligned to the runs of the source (a compressed block, a CHD hunk); a
// jump waits only for its own run. A run is served only once read whole and found sound: a
// damaged run raises its source's error on every read that needs one of its sectors. Scratch
// memory belongs to the read-ahead and the run being decoded; a file no longer read is
// released.
//
// Any thread may call read, tryRead and readSubchannel (the host's emulation thread, its audio
// thread, the CD audio player's callback); destruction stops the read-ahead and must not race
// them. The drive's mutex is never held across a decode: a read waits only for its own run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drive/DriveSettings.h"
#include "formats/SectorSource.h"

namespace kestrum {

class Drive {
 public:
  // Whose sequential reading a read continues: the read-ahead follows each on its own. host:
  // the host's sector reads; hostAudio: the host's CD audio reads (its audio thread); player:
  // the CD audio player's callback, which never decodes on its own thread.
  enum class Reader { host, hostAudio, player };

  Drive(std::vector<std::unique_ptr<SectorSource>> sources, const DriveSettings& settings);
  ~Drive();
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  // The disc's sectors: every source's, end to end.
  uint32_t sectorCount() const;
  const std::vector<std::unique_ptr<SectorSource>>& sources() const;
  // The first sector of source i on the disc.
  uint32_t firstSectorOf(size_t source) const;

  // Copies sector `sector` (0: the disc's first, at 00:02:00) into out, 2352 bytes.
  // sector < sectorCount(). Raises the source's Exception when it cannot be read.
  void read(uint32_t sector, uint8_t* out, Reader reader = Reader::host);
  // As read, but never waits for a decode (the player's callback, under the audio device's
  // lock): false, with the read-ahead asked for the run, while the run is neither kept nor
  // loaded. Without a read-ahead thread it reads as read does.
  [[nodiscard]] bool tryRead(uint32_t sector, uint8_t* out, Reader reader = Reader::player);

  // The run (the block read whole) that holds sector `sector` (< sectorCount()).
  uint32_t runOf(uint32_t sector) const;

  // Waits until the read-ahead has read the disc's first run (or failed on it), so that the
  // first read after an open finds it; at once without a read-ahead thread, and at most 2 s.
  void awaitFirstRun();

  // Subchannel stored in the sources, if any of them stores some (a CHD).
  bool hasSubchannel() const;
  void readSubchannel(uint32_t sector, uint8_t* out);

  // For tests and benchmarks.
  struct Counters {
    uint64_t runsDecoded = 0;          // by either thread
    uint64_t runsDecodedByReader = 0;  // on a caller's own thread (a jump the read-ahead did not have)
    uint64_t readsWaited = 0;          // reads that waited for a run the read-ahead was still reading
    uint64_t runsAbandoned = 0;        // read-ahead decodes given up once no reader wanted them
    uint64_t readsNotReady = 0;        // tryRead calls that found their run not ready
    uint64_t sectorsPreloaded = 0;
    bool preloadDone = false;
    bool preloadRefused = false;       // the disc is larger than the preload limit
  };
  Counters counters() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrum
