// Restoring CHD hunks of each CD codec: the same 2-minute PlayStation-like track (`kestrum
// sample`) written by tests/chd/make_chd.py as cdzs, cdzl and cdlz (the same writer, so that
// only the codec differs), every frame read in order through ChdFile, and the frames of
// chdman's own default file (cdlz, cdzl and cdfl, sectors without their ECC) beside them.
// After the runs the speeds are printed as ratios to cdzl's in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../tools/SampleTrack.h"
#include "chd/ChdFile.h"
#include "platform/HeadlessDialogs.h"

using namespace kestrum;

namespace {

constexpr uint32_t kSectors = 9000;
const char* const kCodecs[] = {"cdzs", "cdzl", "cdlz"};

struct Files {
  std::string folder;
  std::map<std::string, std::string> chd;  // by codec, and "chdman"
};

void run(const std::string& command) {
  if (std::system((command + " >/dev/null").c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

const Files& files() {
  static const Files made = [] {
    Files f;
    char pattern[] = "/tmp/kestrum-bench-chd-XXXXXX";
    f.folder = ::mkdtemp(pattern);
    const std::string raw = f.folder + "/track.bin";
    const auto track = sample::makeTrack(kSectors);
    FILE* out = std::fopen(raw.c_str(), "wb");
    std::fwrite(track.data(), 1, track.size(), out);
    std::fclose(out);
    for (const char* codec : kCodecs) {
      f.chd[codec] = f.folder + "/" + codec + ".chd";
      run(std::string(KESTRUM_PYTHON3) + " '" + KESTRUM_MAKE_CHD + "' '" + f.chd[codec] + "' --track 'MODE2_RAW:NONE:" +
          raw + "' --codecs " + codec);
    }
    const std::string cue = f.folder + "/track.cue";
    FILE* sheet = std::fopen(cue.c_str(), "w");
    std::fputs("FILE \"track.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n", sheet);
    std::fclose(sheet);
    f.chd["chdman"] = f.folder + "/chdman.chd";
    run("chdman createcd -i '" + cue + "' -o '" + f.chd["chdman"] + "' 2>&1");
    return f;
  }();
  return made;
}

void restoreFrames(benchmark::State& state, const char* kind) {
  ChdFile chd(files().chd.at(kind));
  uint64_t sum = 0, frames = 0;
  for (auto _ : state) {
    for (uint32_t f = 0; f < kSectors; ++f) sum += chd.frame(f)[100];
    frames += kSectors;
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(static_cast<int64_t>(frames * 2352));
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) rates[run.benchmark_name()] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

BENCHMARK_CAPTURE(restoreFrames, cdzs, "cdzs")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(restoreFrames, cdzl, "cdzl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(restoreFrames, cdlz, "cdlz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(restoreFrames, chdman_default, "chdman")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  headlessDialogs()->quiet = true;
  benchmark::Initialize(&argc, argv);
  files();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto base = reporter.rates.find("restoreFrames/cdzl");
  std::printf("\nSector bytes restored per second (MB/s), and as a ratio to cdzl (higher is faster); file size:\n");
  for (const char* kind : {"cdzs", "cdzl", "cdlz", "chdman_default"}) {
    const auto it = reporter.rates.find(std::string("restoreFrames/") + kind);
    if (it == reporter.rates.end() || base == reporter.rates.end()) continue;
    const std::string file = files().chd.at(std::string(kind) == "chdman_default" ? "chdman" : kind);
    std::printf("  %-15s %8.1f MB/s  %.3f  %.1f%% of the raw track\n", kind, it->second / 1e6, it->second / base->second,
                100.0 * std::filesystem::file_size(file) / (kSectors * 2352.0));
  }
  std::filesystem::remove_all(files().folder);
  return 0;
}
