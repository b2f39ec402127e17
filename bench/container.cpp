// The compressed track formats on a PlayStation-like track (Mode 2 Form 1 and Form 2 sectors
// with valid EDC/ECC, plus CD audio; about 100 MB): compression and restoring speed, size,
// and random single-sector reads that miss the window. Baselines in the same run: the plain
// track copied sector by sector through the plain reader, and random reads of the plain track.
// KESTRUM_BENCH_TRACK names a track to use instead of the made-up one; KESTRUM_BENCH_MB sets
// the made-up track's size. bench/container_chdman.sh adds chdman on the same track.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tools/SampleTrack.h"
#include "codec/CompressedFormats.h"
#include "tool/TrackTool.h"
#include "formats/CompressedTrackSource.h"
#include "formats/RawFileSource.h"
#include "platform/HeadlessDialogs.h"
#include "platform/Settings.h"

using namespace kestrum;

namespace {

const std::string kFolder = "/tmp/kestrum-bench-container";

uint64_t fileSize(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

const std::string& trackPath() {
  static const std::string path = [] {
    ::mkdir(kFolder.c_str(), 0755);
    if (const char* given = std::getenv("KESTRUM_BENCH_TRACK")) return std::string(given);
    const char* mb = std::getenv("KESTRUM_BENCH_MB");
    const uint64_t bytes = uint64_t(mb ? std::atoi(mb) : 100) * 1000 * 1000;
    const std::string p = kFolder + "/track.bin";
    const auto track = sample::makeTrack(static_cast<uint32_t>(bytes / kSectorSize));
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(track.data(), 1, track.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

std::string compressedName(const std::string& extension, unsigned threads) {
  return kFolder + "/track" + std::to_string(threads) + ".bin" + extension;
}

TrackToolResult compress(const std::string& extension, unsigned threads) {
  const std::string data = compressedName(extension, threads);
  // Each format keeps its own index (the reader looks for data + ".index" first).
  return compressTrack(std::make_unique<RawFileSource>(trackPath()), *findCompressedFormat(extension), data, data + ".index", threads);
}

// The made-up track copied through the raw source: the cost of reading and writing alone.
void BM_PlainCopy(benchmark::State& state) {
  const uint64_t raw = fileSize(trackPath());
  std::vector<uint8_t> sector(kSectorSize);
  for (auto _ : state) {
    RawFileSource source(trackPath());
    std::FILE* out = std::fopen((kFolder + "/copy.bin").c_str(), "wb");
    for (uint32_t s = 0; s < source.sectorCount(); ++s) {
      source.read(s, 1, sector.data());
      std::fwrite(sector.data(), 1, kSectorSize, out);
    }
    std::fclose(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(raw * state.iterations()));
}

void BM_Compress(benchmark::State& state, const char* extension) {
  const auto threads = static_cast<unsigned>(state.range(0));
  const uint64_t raw = fileSize(trackPath());
  TrackToolResult result;
  for (auto _ : state) result = compress(extension, threads);
  if (result.status != TrackToolStatus::done) state.SkipWithError(result.error.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(raw * state.iterations()));
  state.counters["size_percent"] = 100.0 * static_cast<double>(result.bytesWritten) / static_cast<double>(raw);
}

void BM_Decompress(benchmark::State& state, const char* extension) {
  const uint64_t raw = fileSize(trackPath());
  const std::string data = compressedName(extension, 1);
  if (fileSize(data) == 0) compress(extension, 1);
  TrackToolResult result;
  for (auto _ : state) {
    result = decompressTrack(kFolder + "/restored.bin",
                             std::make_unique<CompressedTrackSource>(data, *findCompressedFormat(extension)));
  }
  if (result.status != TrackToolStatus::done) state.SkipWithError(result.error.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(raw * state.iterations()));
}

// Each read lands in another block than the one before: a read of one sector that decodes its
// block.
void randomReads(benchmark::State& state, SectorSource& source, uint32_t blockSectors) {
  const uint32_t sectors = source.sectorCount();
  std::mt19937 random(11);
  std::vector<uint32_t> picked;
  uint32_t previousBlock = UINT32_MAX;
  while (picked.size() < 4096) {
    const uint32_t s = random() % sectors;
    if (s / blockSectors == previousBlock) continue;
    previousBlock = s / blockSectors;
    picked.push_back(s);
  }
  std::vector<uint8_t> sector(kSectorSize);
  size_t i = 0;
  for (auto _ : state) {
    source.read(picked[i++ % picked.size()], 1, sector.data());
    benchmark::DoNotOptimize(sector[100]);
  }
}

void BM_RandomRead(benchmark::State& state, const char* extension) {
  const std::string data = compressedName(extension, 1);
  if (fileSize(data) == 0) compress(extension, 1);
  CompressedTrackSource source(data, *findCompressedFormat(extension));
  randomReads(state, source, source.runLength());
}

void BM_RandomReadPlain(benchmark::State& state) {
  RawFileSource source(trackPath());
  randomReads(state, source, 50);
}

void registerAll() {
  benchmark::RegisterBenchmark("PlainCopy", BM_PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
  for (const auto& format : kCompressedFormats) {
    const char* extension = format.extension();
    benchmark::RegisterBenchmark((std::string("Compress/") + (extension + 1)).c_str(), BM_Compress, extension)
        ->Arg(1)
        ->Arg(2)
        ->ArgName("threads")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
  }
  for (const auto& format : kCompressedFormats) {
    const char* extension = format.extension();
    benchmark::RegisterBenchmark((std::string("Decompress/") + (extension + 1)).c_str(), BM_Decompress, extension)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("RandomRead/plain", BM_RandomReadPlain)->Unit(benchmark::kMicrosecond)->UseRealTime();
  for (const auto& format : kCompressedFormats) {
    const char* extension = format.extension();
    benchmark::RegisterBenchmark((std::string("RandomRead/") + (extension + 1)).c_str(), BM_RandomRead, extension)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (auto* headless = headlessDialogs()) headless->quiet = true;
  benchmark::Initialize(&argc, argv);
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
