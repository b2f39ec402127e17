#pragma once
// A source read through a ParallelDiscReader: its runs (compressed blocks, CHD hunks, ECM
// stretches) decoded on worker threads ahead of the reads, for a tool's one pass forward over
// a file (hash, verify, decompress). A plain file, or no workers, is read as it is.
#include <memory>
#include <string>

#include "formats/SectorSource.h"
#include "tool/ParallelDiscReader.h"

namespace kestrum {

class ParallelReadSource : public SectorSource {
 public:
  // inner: the caller's source, kept open meanwhile; imageName: the file that opens as the same
  // disc (for a worker that needs a copy of its own); workers as ParallelDiscReader takes them.
  ParallelReadSource(SectorSource& inner, const std::string& imageName, unsigned workers);

  uint32_t sectorCount() const override { return inner_.sectorCount(); }
  uint32_t runLength() const override { return inner_.runLength(); }
  void read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control = {}) override;
  const std::string& fileName() const override { return inner_.fileName(); }
  const char* formatName() const override { return inner_.formatName(); }
  uint64_t restoredBytes() const override { return inner_.restoredBytes(); }

 private:
  SectorSource& inner_;
  std::unique_ptr<ParallelDiscReader> reader_;  // null: read from inner_ directly
};

// The decoding threads for each of jobs discs read at once on cores: the cores shared out,
// none (0) when a disc gets fewer than two, as a worker then only adds a hand-over.
unsigned decodersPerDisc(unsigned cores, unsigned jobs);

}  // namespace kestrum
