// Sector reads of a raw image through the open disc (read-ahead on, with no sector cache
// beside it or 32 MB of one), beside a baseline that reads the same file with plain
// 117,600-byte reads. The image (120 MB) is written once to /tmp
// and read from the page cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "drive/Disc.h"
#include "platform/HeadlessDialogs.h"
#include "platform/Settings.h"

using namespace kestrum;

namespace {

constexpr uint32_t kSectors = 120u * 1000 * 1000 / 2352;

const std::string& imagePath() {
  static const std::string path = [] {
    std::string p = "/tmp/kestrum-bench-reader.bin";
    FILE* f = std::fopen(p.c_str(), "wb");
    std::vector<uint8_t> sector(2352);
    for (uint32_t i = 0; i < kSectors; ++i) {
      for (size_t b = 0; b < sector.size(); ++b) sector[b] = static_cast<uint8_t>(i + b);
      std::fwrite(sector.data(), 1, sector.size(), f);
    }
    std::fclose(f);
    return p;
  }();
  return path;
}

std::vector<uint32_t> randomFrames() {
  std::mt19937 rng(7);
  std::vector<uint32_t> frames(1 << 16);
  for (auto& f : frames) f = 150 + rng() % kSectors;
  return frames;
}

void readSectors(benchmark::State& state, const char* mode, bool random) {
  DriveSettings settings;
  settings.cacheSectors = std::string(mode) == "new" ? 14240 : 0;  // 32 MB, the window's usual choice
  std::unique_ptr<Disc> disc = Disc::open(imagePath(), settings);
  std::vector<uint8_t> sector(kSectorSize);
  const auto frames = randomFrames();
  uint64_t i = 0, sum = 0;
  for (auto _ : state) {
    const uint32_t frame = random ? frames[i % frames.size()] : 150 + static_cast<uint32_t>(i % kSectors);
    disc->read(CDTime::fromFrames(frame), sector.data());
    sum += sector[100];
    ++i;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(i));
  state.SetBytesProcessed(static_cast<int64_t>(i) * 2352);
}

// Baseline: the same sectors with plain reads of 50 sectors from the one asked for, each
// read only when the sector is not in the last one (what the window does, without a reader).
void plainReads(benchmark::State& state, bool random) {
  const int fd = ::open(imagePath().c_str(), O_RDONLY);
  std::vector<uint8_t> buffer(117600);
  const auto frames = randomFrames();
  uint64_t i = 0, sum = 0;
  int64_t first = -1000;
  for (auto _ : state) {
    const int64_t sector = random ? frames[i % frames.size()] - 150 : static_cast<int64_t>(i % kSectors);
    if (sector < first || sector >= first + 50) {
      ::pread(fd, buffer.data(), buffer.size(), sector * 2352);
      first = sector;
    }
    sum += buffer[static_cast<size_t>(sector - first) * 2352 + 100];
    ++i;
  }
  ::close(fd);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(i));
  state.SetBytesProcessed(static_cast<int64_t>(i) * 2352);
}

}  // namespace

BENCHMARK_CAPTURE(plainReads, sequential, false);
BENCHMARK_CAPTURE(readSectors, sequential_mode0, "old", false);
BENCHMARK_CAPTURE(readSectors, sequential_mode1, "new", false);
BENCHMARK_CAPTURE(plainReads, random, true);
BENCHMARK_CAPTURE(readSectors, random_mode0, "old", true);
BENCHMARK_CAPTURE(readSectors, random_mode1, "new", true);

int main(int argc, char** argv) {
  headlessDialogs()->quiet = true;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::remove(imagePath().c_str());
  return 0;
}
