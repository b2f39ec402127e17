// ECM and block codec throughput. Figures are meant as ratios against BM_CopyBlock, a plain
// copy of the same 50-sector block, measured in the same run (the machine is shared and noisy).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "codec/BlockStreamDecoder.h"
#include "codec/CompressedFormats.h"
#include "codec/Ecm.h"
#include "codec/EcmSector.h"
#include "../tools/SampleTrack.h"
#include "SyntheticSectors.h"

using namespace kestrum;

namespace {

using namespace kestrum::bench;
constexpr uint32_t kSectors = 50;  // one ".secm"/".elzo" block

Bytes encoded(const Bytes& raw) {
  Bytes out(raw.size() + 4096);
  uint32_t size = static_cast<uint32_t>(out.size());
  EcmEncode(static_cast<uint32_t>(raw.size()), out.data(), size, raw.data());
  out.resize(size);
  return out;
}

void BM_CopyBlock(benchmark::State& state) {
  const Bytes raw = block(audio, kSectors);
  Bytes out(raw.size());
  for (auto _ : state) {
    std::memcpy(out.data(), raw.data(), raw.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}
BENCHMARK(BM_CopyBlock);

void BM_EdcPass(benchmark::State& state) {
  const Bytes raw = block(audio, kSectors);
  for (auto _ : state) benchmark::DoNotOptimize(computeEdc(0, raw.data(), static_cast<uint32_t>(raw.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}
BENCHMARK(BM_EdcPass);

void BM_EcmEncode(benchmark::State& state) {
  const Bytes raw = block(static_cast<Content>(state.range(0)), kSectors);
  Bytes out(raw.size() + 4096);
  for (auto _ : state) {
    uint32_t size = static_cast<uint32_t>(out.size());
    benchmark::DoNotOptimize(EcmEncode(static_cast<uint32_t>(raw.size()), out.data(), size, raw.data()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}
BENCHMARK(BM_EcmEncode)->ArgName("content")->DenseRange(mode1, periodic);

void BM_EcmDecode(benchmark::State& state) {
  const Bytes raw = block(static_cast<Content>(state.range(0)), kSectors);
  const Bytes stream = encoded(raw);
  Bytes out(raw.size());
  for (auto _ : state) {
    uint32_t size = static_cast<uint32_t>(out.size());
    benchmark::DoNotOptimize(EcmDecode(static_cast<uint32_t>(stream.size()), out.data(), size, stream.data()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}
BENCHMARK(BM_EcmDecode)->ArgName("content")->DenseRange(mode1, silence);

// A row of the table of formats by the benchmark's argument, in the order of BlockFormat (0 .ez,
// 1 .ebz, 2 .elzma, 3 .secm, 4 .elzo, as bench/stream_compare.sh labels them).
const CompressedFormat& formatOf(const benchmark::State& state) {
  return compressedFormat(static_cast<BlockFormat>(state.range(0)));
}
constexpr int kLastFormat = static_cast<int>(kCompressedFormatCount) - 1;

struct NoProgress final : BlockStreamDecoder::Progress {
  void ready(uint32_t) override {}
};

// Decodes the block with the streaming decoder, as the plug-in and the tool do.
void decompressEachIteration(benchmark::State& state, const CompressedFormat& f, const Bytes& raw) {
  Bytes stored((f.sectorsPerBlock() + 1) * 2352);
  uint32_t storedSize = static_cast<uint32_t>(stored.size());
  f.codec->compress(raw.data(), stored.data(), static_cast<uint32_t>(raw.size()), storedSize);
  Bytes out(raw.size());
  BlockStreamDecoder decoder(f.format);
  NoProgress progress;
  for (auto _ : state) {
    uint32_t size = static_cast<uint32_t>(out.size());
    decoder.decode(out.data(), stored.data(), storedSize, size, progress);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
  state.SetLabel(f.extension());
}

// A full block of Mode 1 data sectors, as a game's data track gives. Their user data is noise,
// which no codec compresses: the general decompressor copies, and ECM decoding dominates.
void BM_DecompressBlock(benchmark::State& state) {
  const CompressedFormat& f = formatOf(state);
  decompressEachIteration(state, f, block(mode1, f.sectorsPerBlock()));
}
BENCHMARK(BM_DecompressBlock)->ArgName("codec")->DenseRange(0, kLastFormat);

// A full block from the data area of the sample track (tables, text and packed graphics), which
// the codecs compress as they do a game's files: the general decompressor has its share.
void BM_DecompressBlockOfSampleTrack(benchmark::State& state) {
  const CompressedFormat& f = formatOf(state);
  const Bytes track = sample::makeTrack(1000);  // sectors 0-599 are the data area
  decompressEachIteration(state, f, Bytes(track.begin(), track.begin() + f.sectorsPerBlock() * 2352));
}
BENCHMARK(BM_DecompressBlockOfSampleTrack)->ArgName("codec")->DenseRange(0, kLastFormat);

void BM_CompressBlock(benchmark::State& state) {
  const CompressedFormat& f = formatOf(state);
  const Bytes raw = block(mode1, f.sectorsPerBlock());
  Bytes stored((f.sectorsPerBlock() + 1) * 2352);
  for (auto _ : state) {
    uint32_t size = static_cast<uint32_t>(stored.size());
    f.codec->compress(raw.data(), stored.data(), static_cast<uint32_t>(raw.size()), size);
    benchmark::DoNotOptimize(stored.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
  state.SetLabel(f.extension());
}
BENCHMARK(BM_CompressBlock)->ArgName("codec")->DenseRange(0, kLastFormat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
