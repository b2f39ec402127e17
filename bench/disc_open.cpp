// Opening a Redump-style disc of 20 track files, as the plug-in does at CDRopen (the open disc:
// sources from the sheet, track list, first sector read): the raw files against the same files compressed, each
// format in turn. Compare BM_OpenDisc/<format> with BM_OpenDisc/raw of the same run as a ratio.
// The compressed disc costs one index read and one last-block decode per file at open.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../tools/SampleTrack.h"
#include "codec/CompressedFormats.h"
#include "drive/Disc.h"
#include "tool/TrackTool.h"
#include "platform/HeadlessDialogs.h"

using namespace kestrum;

namespace {

constexpr int kTracks = 20;
constexpr uint32_t kSectorsPerTrack = 300;

std::string trackName(int t) {
  char name[32];
  std::snprintf(name, sizeof name, "Game (Track %02d).bin", t);
  return name;
}

// "raw", then the compressed formats in the order a sheet's copies are looked for.
const std::vector<std::string>& formatNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> made{"raw"};
    for (const CompressedFormat* row : compressedCopyOrder()) made.push_back(row->name());
    return made;
  }();
  return names;
}

// A folder per format ("raw" or the extension without its dot) holding Game.cue and the files.
const std::string& discFolder() {
  static const std::string root = [] {
    char pattern[] = "/tmp/kestrum-bench-disc-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) std::abort();
    const std::string dir = made;
    installDialogs(std::make_unique<HeadlessDialogs>());
    std::string sheet;
    for (int t = 1; t <= kTracks; ++t) {
      char line[160];
      std::snprintf(line, sizeof line, "FILE \"%s\" BINARY\n  TRACK %02d %s\n%s    INDEX 01 %s\n", trackName(t).c_str(),
                    t, t == 1 ? "MODE2/2352" : "AUDIO", t == 1 ? "" : "    INDEX 00 00:00:00\n",
                    t == 1 ? "00:00:00" : "00:02:00");
      sheet += line;
    }
    const auto track = sample::makeTrack(kSectorsPerTrack);
    for (const std::string& format : formatNames()) {
      const std::string folder = dir + "/" + format;
      ::mkdir(folder.c_str(), 0755);
      std::FILE* cue = std::fopen((folder + "/Game.cue").c_str(), "w");
      std::fputs(sheet.c_str(), cue);
      std::fclose(cue);
      for (int t = 1; t <= kTracks; ++t) {
        const std::string raw = (format == "raw" ? folder : dir + "/raw") + "/" + trackName(t);
        if (format == "raw") {
          std::FILE* f = std::fopen(raw.c_str(), "wb");
          std::fwrite(track.data(), 1, track.size(), f);
          std::fclose(f);
          continue;
        }
        const std::string data = folder + "/" + trackName(t) + "." + format;
        compressTrack(std::make_unique<RawFileSource>(raw), *findCompressedFormat("." + format), data,
                      indexNameFor(data));
      }
    }
    return dir;
  }();
  return root;
}

void BM_OpenDisc(benchmark::State& state, const std::string& format) {
  const std::string sheet = discFolder() + "/" + format + "/Game.cue";
  std::vector<uint8_t> sector(kSectorSize);
  for (auto _ : state) {
    std::unique_ptr<Disc> disc = Disc::open(sheet, DriveSettings{});
    disc->read(leadIn(), sector.data());
    benchmark::DoNotOptimize(sector[0]);
    if (disc->tracks().size() != kTracks + 1) state.SkipWithError("wrong track count");
  }
}


}  // namespace

int main(int argc, char** argv) {
  for (const std::string& format : formatNames()) {
    benchmark::RegisterBenchmark(("BM_OpenDisc/" + format).c_str(), BM_OpenDisc, format);
  }
  benchmark::Initialize(&argc, argv);
  discFolder();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::string cleanup = "rm -rf '" + discFolder() + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
