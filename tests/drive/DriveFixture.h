#pragma once
// Drives over numbered sources, with the sources kept at hand to count what the drive asked.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "support/NumberedSource.h"
#include "drive/Drive.h"

namespace kestrum::test {

struct SourceShape {
  uint32_t sectors;
  uint32_t runLength;
};

class DriveFixture {
 public:
  DriveFixture(const std::vector<SourceShape>& shapes, const DriveSettings& settings,
               const std::function<void(NumberedSource&, size_t)>& prepare = {}) {
    std::vector<std::unique_ptr<SectorSource>> list;
    for (size_t i = 0; i < shapes.size(); ++i) {
      auto source = std::make_unique<NumberedSource>(shapes[i].sectors, shapes[i].runLength, static_cast<uint32_t>(i + 1),
                                                     "track" + std::to_string(i + 1) + ".bin");
      if (prepare) prepare(*source, i);
      sources.push_back(source.get());
      list.push_back(std::move(source));
    }
    drive = std::make_unique<Drive>(std::move(list), settings);
  }

  // Whether out holds disc sector `sector`: the source that holds it, at its own number.
  bool holds(const uint8_t* out, uint32_t sector) const {
    for (size_t i = sources.size(); i-- > 0;) {
      const uint32_t first = drive->firstSectorOf(i);
      if (sector >= first && sector - first < sources[i]->sectorCount())
        return NumberedSource::holds(out, static_cast<uint32_t>(i + 1), sector - first);
    }
    return false;
  }

  // Waits, bounded, until the drive's counters satisfy done; false when they never did.
  bool waitFor(const std::function<bool(const Drive::Counters&)>& done) const {
    for (int i = 0; i < 20000; ++i) {
      if (done(drive->counters())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  uint64_t sourceReads() const {
    uint64_t n = 0;
    for (const NumberedSource* s : sources) n += s->reads;
    return n;
  }

  std::vector<NumberedSource*> sources;
  std::unique_ptr<Drive> drive;
};

}  // namespace kestrum::test
