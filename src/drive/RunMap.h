#pragma once
// The runs of a disc: its sources laid end to end, each cut into the pieces the drive reads
// whole. A run is the source's own run (a compressed block, a CHD hunk); where any sector
// costs the same (a raw file) runs of kPlainRunLength sectors, so that reading on touches the
// file once per run rather than once per sector. Runs never cross the end of a source.
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/SectorSource.h"

namespace kestrum {

class RunMap {
 public:
  static constexpr uint32_t kPlainRunLength = 32;
  static constexpr uint32_t kNoRun = UINT32_MAX;

  struct Run {
    uint32_t source = 0;       // index of the source that holds it
    uint32_t first = 0;        // its first sector in the source
    uint32_t count = 0;        // its sectors (fewer than the run length at a source's end)
    uint32_t discFirst = 0;    // its first sector on the disc
  };

  explicit RunMap(const std::vector<std::unique_ptr<SectorSource>>& sources);

  uint32_t sectorCount() const { return sectorCount_; }
  uint32_t runCount() const { return static_cast<uint32_t>(runs_.size()); }
  // Sectors of the longest run: the size of a run slot.
  uint32_t largestRun() const { return largestRun_; }
  const Run& run(uint32_t index) const { return runs_[index]; }
  // The run holding disc sector `sector` (< sectorCount()).
  uint32_t runOf(uint32_t sector) const;
  uint32_t firstSectorOf(size_t source) const { return sourceFirst_[source]; }
  size_t sourceCount() const { return sourceFirst_.size(); }

 private:
  std::vector<Run> runs_;
  std::vector<uint32_t> sourceFirst_;    // per source: its first disc sector
  std::vector<uint32_t> sourceRunBase_;  // per source: the index of its first run
  std::vector<uint32_t> runLength_;      // per source
  uint32_t sectorCount_ = 0;
  uint32_t largestRun_ = 0;
};

}  // namespace kestrum
