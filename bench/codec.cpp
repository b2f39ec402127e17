// ECM and block codec throughput. Figures are meant as ratios against BM_CopyBlock, a plain
// copy of the same 50-sector block, measured in the same run (the machine is shared and noisy).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "codec/BlockCodec.h"
#include "codec/Ecm.h"
#include "codec/EcmSector.h"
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

const BlockCodec* const kCodecs[] = {&kZBlockCodec, &kBZBlockCodec, &kLzmaBlockCodec, &kEcmBlockCodec,
                                     &kLzoBlockCodec};

// A full block of Mode 1 data sectors, as a game's data track gives.
void BM_DecompressBlock(benchmark::State& state) {
  const BlockCodec& c = *kCodecs[state.range(0)];
  const Bytes raw = block(mode1, c.sectorsPerBlock);
  Bytes stored((c.sectorsPerBlock + 1) * 2352);
  uint32_t storedSize = static_cast<uint32_t>(stored.size());
  c.compressBlock(raw.data(), stored.data(), static_cast<uint32_t>(raw.size()), storedSize);
  Bytes out(raw.size());
  for (auto _ : state) {
    uint32_t size = static_cast<uint32_t>(out.size());
    c.decompressBlock(out.data(), stored.data(), storedSize, size);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
  state.SetLabel(c.extension);
}
BENCHMARK(BM_DecompressBlock)->ArgName("codec")->DenseRange(0, 4);

void BM_CompressBlock(benchmark::State& state) {
  const BlockCodec& c = *kCodecs[state.range(0)];
  const Bytes raw = block(mode1, c.sectorsPerBlock);
  Bytes stored((c.sectorsPerBlock + 1) * 2352);
  for (auto _ : state) {
    uint32_t size = static_cast<uint32_t>(stored.size());
    c.compressBlock(raw.data(), stored.data(), static_cast<uint32_t>(raw.size()), size);
    benchmark::DoNotOptimize(stored.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
  state.SetLabel(c.extension);
}
BENCHMARK(BM_CompressBlock)->ArgName("codec")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
