// Decoding audio files a cue sheet names: one minute of music-like CD audio as FLAC, WAV, Ogg
// Vorbis and MP3 by libsndfile (AudioFileSource): opened, as a disc opens it (for a lossy file,
// with the decoding of its last second that finds its length), read on in runs as the drive's
// read-ahead reads them ("xRealtime": how many times faster than the 75 sectors a second a
// player needs), and read one sector at a time at places far apart, as a jump ("jumpUs": the
// mean time of such a read; an Ogg file opens its decoder afresh for every jump).
#include <benchmark/benchmark.h>

#include <sndfile.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/AudioFiles.h"
#include "base/CDTime.h"
#include "formats/AudioFileSource.h"

using namespace kestrum;

namespace {

constexpr uint32_t kSectors = 75 * 60;

struct Kind {
  const char* name;
  int format;
};
const Kind kKinds[] = {{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                       {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                       {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                       {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}};

const std::string& fileOf(const Kind& kind) {
  static std::string names[std::size(kKinds)];
  std::string& name = names[&kind - kKinds];
  if (name.empty()) {
    name = std::string("/tmp/kestrum-bench-audio-") + std::to_string(&kind - kKinds) + "." + kind.name;
    test::writeAudioFile(name, test::musicLikeSamples(kSectors * AudioFileSource::kFramesPerSector, 7), kind.format);
  }
  return name;
}

std::unique_ptr<SectorSource> sourceOf(const Kind& kind) {
  return std::make_unique<AudioFileSource>(fileOf(kind));
}

void BM_AudioFileOpen(benchmark::State& state) {
  const Kind& kind = kKinds[state.range(0)];
  state.SetLabel(kind.name);
  fileOf(kind);
  for (auto _ : state) benchmark::DoNotOptimize(sourceOf(kind)->sectorCount());
}

void BM_AudioFileReadOn(benchmark::State& state) {
  const Kind& kind = kKinds[state.range(0)];
  state.SetLabel(kind.name);
  const std::unique_ptr<SectorSource> opened = sourceOf(kind);
  SectorSource& source = *opened;
  const uint32_t run = source.runLength();
  std::vector<uint8_t> out(size_t{run} * kSectorSize);
  for (auto _ : state) {
    for (uint32_t first = 0; first + run <= source.sectorCount(); first += run) source.read(first, run, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  const double seconds = 60.0 * static_cast<double>(state.iterations());
  state.counters["xRealtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSectors * kSectorSize);
}

void BM_AudioFileJump(benchmark::State& state) {
  const Kind& kind = kKinds[state.range(0)];
  state.SetLabel(kind.name);
  const std::unique_ptr<SectorSource> opened = sourceOf(kind);
  SectorSource& source = *opened;
  std::mt19937 random(5);
  std::vector<uint8_t> out(kSectorSize);
  for (auto _ : state) {
    source.read(static_cast<uint32_t>(random() % source.sectorCount()), 1, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["jumpUs"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_AudioFileOpen)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioFileReadOn)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioFileJump)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
