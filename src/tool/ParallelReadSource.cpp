/*
 * Passes reads to a ParallelDiscReader where decoding ahead pays, else straight to the wrapped
 * source.
 */
#include "tool/ParallelReadSource.h"

#include <algorithm>

#include "drive/Disc.h"

namespace kestrum {

ParallelReadSource::ParallelReadSource(SectorSource& inner, const std::string& imageName, unsigned workers)
    : inner_(inner) {
  if (workers == 0 || !ParallelDiscReader::worthWorkers({&inner})) return;
  reader_ = std::make_unique<ParallelDiscReader>(
      std::vector<SectorSource*>{&inner},
      [imageName] {
        DriveSettings settings;
        settings.readAhead = false;
        return Disc::open(imageName, settings);
      },
      workers);
}

void ParallelReadSource::read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control) {
  if (!reader_) {
    inner_.read(first, count, out, control);
    return;
  }
  // The reader takes no control, so it counts only on the direct path above.
  reader_->read(first, count, out);
}

unsigned decodersPerDisc(unsigned cores, unsigned jobs) {
  // 16 cores for 3 jobs give 5 each; 8 cores for 5 jobs give 1, which becomes 0.
  const unsigned each = std::max(1u, cores) / std::max(1u, jobs);
  return each >= 2 ? each : 0;
}

}  // namespace kestrum
