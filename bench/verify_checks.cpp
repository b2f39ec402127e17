// What verify's EDC/ECC check of each data sector costs beside copying the sector, the work
// verify of a raw image did before (one run, side by side: the ratio is the cost).
#include <benchmark/benchmark.h>

#include <cstring>

#include "SyntheticSectors.h"
#include "base/CDTime.h"
#include "tool/SectorChecks.h"

using namespace kestrum;
using namespace kestrum::bench;

namespace {

constexpr uint32_t kSectors = 2000;

void copyOnly(benchmark::State& state, Content content) {
  const Bytes image = block(content, kSectors);
  Bytes out(kSectorSize);
  for (auto _ : state) {
    for (uint32_t s = 0; s < kSectors; ++s) std::memcpy(out.data(), image.data() + size_t{s} * kSectorSize, kSectorSize);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSectors * kSectorSize);
}

void copyAndCheck(benchmark::State& state, Content content) {
  const Bytes image = block(content, kSectors);
  Bytes out(kSectorSize);
  uint32_t sound = 0;
  for (auto _ : state) {
    for (uint32_t s = 0; s < kSectors; ++s) {
      std::memcpy(out.data(), image.data() + size_t{s} * kSectorSize, kSectorSize);
      sound += checkDataSector(out.data()) == SectorCheck::sound ? 1 : 0;
    }
    benchmark::DoNotOptimize(sound);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSectors * kSectorSize);
}

}  // namespace

BENCHMARK_CAPTURE(copyOnly, mode1, mode1);
BENCHMARK_CAPTURE(copyAndCheck, mode1, mode1);
BENCHMARK_CAPTURE(copyOnly, mode2Form1, mode2Form1);
BENCHMARK_CAPTURE(copyAndCheck, mode2Form1, mode2Form1);
BENCHMARK_CAPTURE(copyAndCheck, audio, audio);
BENCHMARK_MAIN();
