// ECM and block codec throughput. Figures are meant as ratios against BM_CopyBlock, a plain
// copy of the same 50-sector block, measured in the same run (the machine is shared and noisy).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "codec/BlockCodec.h"
#include "codec/Ecm.h"
#include "codec/EcmSector.h"

using namespace kestrum;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kSectors = 50;  // one ".secm"/".elzo" block

Bytes noise(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (auto& v : b) v = static_cast<uint8_t>(rng() >> 24);
  return b;
}

void syncHeader(uint8_t* s, uint32_t lba, uint8_t mode) {
  std::memset(s, 0xFF, 12);
  s[0] = s[11] = 0;
  s[12] = static_cast<uint8_t>(lba >> 16);
  s[13] = static_cast<uint8_t>(lba >> 8);
  s[14] = static_cast<uint8_t>(lba);
  s[15] = mode;
}

enum Content { mode1, mode2Form1, audio, silence, periodic };

Bytes block(Content c, uint32_t sectors) {
  Bytes b;
  switch (c) {
    case mode1:
    case mode2Form1:
      b = noise(sectors * 2352, 1);
      for (uint32_t i = 0; i < sectors; ++i) {
        uint8_t* s = &b[i * 2352];
        syncHeader(s, i, c == mode1 ? 1 : 2);
        if (c == mode2Form1) std::memcpy(s + 20, s + 16, 4);
        regenerateSector(s, c == mode1 ? sectorMode1 : sectorMode2Form1);
      }
      break;
    case audio:  // a sine-like tone: never four equal bytes in a row
      b.resize(sectors * 2352);
      for (size_t i = 0; i < b.size() / 2; ++i) {
        const int16_t v = static_cast<int16_t>(((i * 2654435761u) >> 16) & 0x7FFF);
        b[2 * i] = static_cast<uint8_t>(v);
        b[2 * i + 1] = static_cast<uint8_t>(v >> 8);
      }
      break;
    case silence:
      b.assign(sectors * 2352, 0);
      break;
    case periodic:  // four-byte period: every position passes the subheader comparison
      b.resize(sectors * 2352);
      for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(1 + i % 4);
      break;
  }
  return b;
}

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
