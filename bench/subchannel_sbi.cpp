// Loading .sbi files of 1 to 10 MB of valid records, against reading the same bytes whole
// with a plain stream. The time per record should stay flat as the file grows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/CDTime.h"
#include "subchannel/SBISubchannelData.h"

namespace {

struct SbiFixture {
  std::string path;
  size_t records = 0;
};

// Records of all three types on consecutive frames from 00:02:00, wrapping before 100
// minutes, so that the largest files also replace earlier records.
SbiFixture makeSbi(size_t megabytes) {
  static std::map<size_t, SbiFixture> made;
  auto& fixture = made[megabytes];
  if (!fixture.path.empty()) return fixture;
  char name[] = "/tmp/kestrum-bench-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) std::abort();
  ::close(fd);
  fixture.path = name;
  std::vector<char> bytes{'S', 'B', 'I', 0};
  const size_t target = megabytes << 20;
  uint32_t frame = kestrum::kLeadInFrames;
  while (bytes.size() < target) {
    const kestrum::CDTime t = kestrum::CDTime::fromFrames(frame);
    const auto type = static_cast<char>(1 + fixture.records % 3);
    bytes.insert(bytes.end(),
                 {static_cast<char>(kestrum::toBCD(t.getMinute())), static_cast<char>(kestrum::toBCD(t.getSecond())),
                  static_cast<char>(kestrum::toBCD(t.getFrame())), type});
    bytes.insert(bytes.end(), type == 1 ? 10 : 3, static_cast<char>(fixture.records));
    ++fixture.records;
    frame = frame + 1 < 100 * kestrum::kFramesPerMinute ? frame + 1 : kestrum::kLeadInFrames;
  }
  std::ofstream(fixture.path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return fixture;
}

void SbiLoad(benchmark::State& state) {
  const SbiFixture fixture = makeSbi(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    kestrum::SBISubchannelData source;
    source.openFile(fixture.path);
    benchmark::DoNotOptimize(source.recordCount());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fixture.records));
}

// Baseline: the same file read whole into memory.
void PlainRead(benchmark::State& state) {
  const SbiFixture fixture = makeSbi(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::ifstream in(fixture.path, std::ios::binary);
    std::vector<char> bytes(static_cast<size_t>(state.range(0)) << 20);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fixture.records));
}

BENCHMARK(SbiLoad)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRead)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const size_t mb : {1, 2, 5, 10}) std::remove(makeSbi(mb).path.c_str());
  return 0;
}
