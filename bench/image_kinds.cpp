// Sector reads from a CHD (chdman's default codecs), a whole-image ECM file and a PBP (blocks
// of 16 sectors deflated, written by the tests' writer) beside the compressed track formats
// .elzma and .ez (deflate too) and the raw image they were made from, sequential and random,
// in window-only mode (cache mode 0). The track is the made-up PlayStation-like track of
// `kestrum sample` (Form 1 data, Form 2 streams, CD audio), 2 minutes; every file is made
// once in a fresh temporary folder. After the runs, each kind's speed is printed as a ratio
// to the raw image's in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tools/SampleTrack.h"
#include "codec/Ecm.h"
#include "drive/Disc.h"
#include "tool/TrackTool.h"
#include "platform/HeadlessDialogs.h"
#include "platform/Settings.h"
#include "support/PbpWriter.h"

using namespace kestrum;

namespace {

constexpr uint32_t kSectors = 9000;

struct Files {
  std::string folder, raw, elzma, ez, chd, ecm, pbp;
};

void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(name.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

const Files& files() {
  static const Files made = [] {
    Files f;
    char pattern[] = "/tmp/kestrum-bench-kinds-XXXXXX";
    f.folder = ::mkdtemp(pattern);
    f.raw = f.folder + "/track.bin";
    const auto track = sample::makeTrack(kSectors);
    writeBytes(f.raw, track);
    f.elzma = f.raw + ".elzma";
    compressTrack(std::make_unique<RawFileSource>(f.raw), *findCompressedFormat(".elzma"), f.elzma, f.elzma + ".index", 2);
    f.ez = f.raw + ".ez";
    compressTrack(std::make_unique<RawFileSource>(f.raw), *findCompressedFormat(".ez"), f.ez, f.ez + ".index", 2);
    test::pbpfile::DiscToWrite disc;
    disc.sectors = track;
    disc.tracks = {test::pbpfile::TrackStart{false, 0}};
    f.pbp = f.folder + "/track.pbp";
    writeBytes(f.pbp, test::pbpfile::writePbp({disc}).bytes);
    std::vector<uint8_t> stream(track.size() + track.size() / 8 + 4096);
    uint32_t size = static_cast<uint32_t>(stream.size());
    EcmEncode(static_cast<uint32_t>(track.size()), stream.data(), size, track.data());
    stream.resize(size);
    f.ecm = f.raw + ".ecm";
    writeBytes(f.ecm, stream);
    const std::string cue = f.folder + "/track.cue";
    FILE* sheet = std::fopen(cue.c_str(), "w");
    std::fputs("FILE \"track.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n", sheet);
    std::fclose(sheet);
    f.chd = f.folder + "/track.chd";
    if (std::system(("chdman createcd -i '" + cue + "' -o '" + f.chd + "' >/dev/null 2>&1").c_str()) != 0) {
      std::fprintf(stderr, "chdman createcd failed\n");
      std::exit(1);
    }
    return f;
  }();
  return made;
}

void readSectors(benchmark::State& state, const std::string& (*name)(), bool random) {
  std::unique_ptr<Disc> disc = Disc::open(name(), DriveSettings{});
  std::vector<uint8_t> sector(kSectorSize);
  std::mt19937 rng(7);
  std::vector<uint32_t> frames(1 << 14);
  for (auto& f : frames) f = 150 + rng() % kSectors;
  uint64_t i = 0, sum = 0;
  for (auto _ : state) {
    const uint32_t frame = random ? frames[i % frames.size()] : 150 + static_cast<uint32_t>(i % kSectors);
    disc->read(CDTime::fromFrames(frame), sector.data());
    sum += sector[100];
    ++i;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(i));
}

const std::string& raw() { return files().raw; }
const std::string& elzma() { return files().elzma; }
const std::string& chd() { return files().chd; }
const std::string& ecm() { return files().ecm; }
const std::string& ez() { return files().ez; }
const std::string& pbp() { return files().pbp; }

// Keeps each run's sectors per second to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates[run.benchmark_name()] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

BENCHMARK_CAPTURE(readSectors, sequential_raw, raw, false);
BENCHMARK_CAPTURE(readSectors, sequential_elzma, elzma, false);
BENCHMARK_CAPTURE(readSectors, sequential_chd, chd, false);
BENCHMARK_CAPTURE(readSectors, sequential_ecm, ecm, false);
BENCHMARK_CAPTURE(readSectors, sequential_ez, ez, false);
BENCHMARK_CAPTURE(readSectors, sequential_pbp, pbp, false);
BENCHMARK_CAPTURE(readSectors, random_raw, raw, true);
BENCHMARK_CAPTURE(readSectors, random_elzma, elzma, true);
BENCHMARK_CAPTURE(readSectors, random_chd, chd, true);
BENCHMARK_CAPTURE(readSectors, random_ecm, ecm, true);
BENCHMARK_CAPTURE(readSectors, random_ez, ez, true);
BENCHMARK_CAPTURE(readSectors, random_pbp, pbp, true);

int main(int argc, char** argv) {
  headlessDialogs()->quiet = true;
  benchmark::Initialize(&argc, argv);
  files();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nSectors per second as a ratio to the raw image (higher is faster):\n");
  for (const char* pattern : {"sequential", "random"}) {
    const auto base = reporter.rates.find(std::string("readSectors/") + pattern + "_raw");
    if (base == reporter.rates.end() || base->second <= 0) continue;
    for (const char* kind : {"elzma", "ez", "chd", "ecm", "pbp"}) {
      const auto it = reporter.rates.find(std::string("readSectors/") + pattern + "_" + kind);
      if (it != reporter.rates.end()) std::printf("  %-10s %-6s %.3f\n", pattern, kind, it->second / base->second);
    }
  }
  std::filesystem::remove_all(files().folder);
  return 0;
}
