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
#include "image/UncompressedFileInterface.h"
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
  auto source = std::make_unique<UncompressedFileInterface>();
  source->openFile(trackPath());
  const std::string data = compressedName(extension, threads);
  // Each format keeps its own index (the reader looks for data + ".index" first).
  return compressTrack(std::move(source), makeCompressedReader(extension), data, data + ".index", threads);
}

// The made-up track copied through the plain reader: the cost of reading and writing alone.
void BM_PlainCopy(benchmark::State& state) {
  const uint64_t raw = fileSize(trackPath());
  for (auto _ : state) {
    UncompressedFileInterface reader;
    reader.openFile(trackPath());
    std::FILE* out = std::fopen((kFolder + "/copy.bin").c_str(), "wb");
    for (CDTime t = leadIn(); t < reader.length; t = t + oneFrame()) {
      reader.seek(t);
      std::fwrite(reader.getBuffer(), 1, kSectorSize, out);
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
    auto reader = makeCompressedReader(extension);
    reader->openFile(data);
    result = decompressTrack(kFolder + "/restored.bin", std::move(reader));
  }
  if (result.status != TrackToolStatus::done) state.SkipWithError(result.error.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(raw * state.iterations()));
}

// Each read lands in another block than the one before: every read is a window miss.
void randomReads(benchmark::State& state, FileInterface& reader, uint32_t blockSectors) {
  reader.cacheMode = 0;
  const uint32_t sectors = reader.length.getAbsoluteFrame() - kLeadInFrames;
  std::mt19937 random(11);
  std::vector<uint32_t> frames;
  uint32_t previousBlock = UINT32_MAX;
  while (frames.size() < 4096) {
    const uint32_t s = random() % sectors;
    if (s / blockSectors == previousBlock) continue;
    previousBlock = s / blockSectors;
    frames.push_back(kLeadInFrames + s);
  }
  size_t i = 0;
  for (auto _ : state) {
    reader.seek(CDTime::fromFrames(frames[i++ % frames.size()]));
    benchmark::DoNotOptimize(reader.getBuffer()[100]);
  }
}

void BM_RandomRead(benchmark::State& state, const char* extension) {
  const std::string data = compressedName(extension, 1);
  if (fileSize(data) == 0) compress(extension, 1);
  auto reader = makeCompressedReader(extension);
  reader->openFile(data);
  randomReads(state, *reader, reader->getSectorsPerBlock());
}

void BM_RandomReadPlain(benchmark::State& state) {
  UncompressedFileInterface reader;
  reader.openFile(trackPath());
  randomReads(state, reader, 50);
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
