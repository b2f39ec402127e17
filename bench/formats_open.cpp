// Opening a 9-track disc (a cue sheet of 9 files, 300 sectors each) as the plug-in does at
// CDRopen, through the sector sources (openImage, the track list from the sheet's text it
// read), raw and in each compressed format, and as one whole-image .ecm and a CHD (where
// chdman is installed).
// Compare each BM_Open*/<format> with BM_Open*/raw of the same run as a ratio: CPU time of
// the whole process, worker threads included.
//
// BM_SourceMemory/<format> opens the disc's sources and reports, as counters, the heap the
// sources hold idle (after open), while reading (after one sector of every file was read) and
// after release(). Heap bytes are glibc's mallinfo2 (in use plus mmapped).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../tools/SampleTrack.h"
#include "codec/Ecm.h"
#include "disc/CueSheetOnDisk.h"
#include "formats/openImage.h"
#include "codec/CompressedFormats.h"
#include "tool/TrackTool.h"
#include "platform/HeadlessDialogs.h"

using namespace kestrum;

namespace {

constexpr int kTracks = 9;
constexpr uint32_t kSectorsPerTrack = 300;

std::string trackName(int t) {
  char name[32];
  std::snprintf(name, sizeof name, "Game (Track %d).bin", t);
  return name;
}

void writeBytes(const std::string& name, const void* data, size_t size) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

std::string sheetOf(const std::vector<std::string>& files) {
  std::string sheet;
  for (size_t i = 0; i < files.size(); ++i) {
    const int t = static_cast<int>(i) + 1;
    char line[200];
    std::snprintf(line, sizeof line, "FILE \"%s\" BINARY\n  TRACK %02d %s\n%s    INDEX 01 %s\n", files[i].c_str(), t,
                  t == 1 ? "MODE2/2352" : "AUDIO", t == 1 ? "" : "    INDEX 00 00:00:00\n",
                  t == 1 ? "00:00:00" : "00:02:00");
    sheet += line;
  }
  return sheet;
}

// "raw", the compressed formats in the order a sheet's copies are looked for, "ecm", "chd".
const std::vector<std::string>& formatNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> made{"raw"};
    for (const CompressedFormat* row : compressedCopyOrder()) made.push_back(row->name());
    made.push_back("ecm");
    made.push_back("chd");
    return made;
  }();
  return names;
}

bool haveChd = false;

// A folder per format ("raw", the extension without its dot, "ecm", "chd") holding Game.cue
// (or Game.chd) and the files.
const std::string& discFolder() {
  static const std::string root = [] {
    char pattern[] = "/tmp/kestrum-bench-formats-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) std::abort();
    const std::string dir = made;
    installDialogs(std::make_unique<HeadlessDialogs>());
    std::vector<std::string> names;
    for (int t = 1; t <= kTracks; ++t) names.push_back(trackName(t));
    const std::string sheet = sheetOf(names);
    const auto track = sample::makeTrack(kSectorsPerTrack);
    for (const std::string& format : formatNames()) {
      if (format == "ecm" || format == "chd") continue;  // one file for the whole disc: below
      const std::string folder = dir + "/" + format;
      ::mkdir(folder.c_str(), 0755);
      writeBytes(folder + "/Game.cue", sheet.data(), sheet.size());
      for (int t = 1; t <= kTracks; ++t) {
        const std::string raw = dir + "/raw/" + trackName(t);
        if (format == "raw") {
          writeBytes(raw, track.data(), track.size());
          continue;
        }
        const std::string data = folder + "/" + trackName(t) + "." + format;
        compressTrack(std::make_unique<RawFileSource>(raw), *findCompressedFormat("." + format), data,
                      indexNameFor(data));
      }
    }
    // The same disc as one file, for a whole-image .ecm and a CHD.
    ::mkdir((dir + "/ecm").c_str(), 0755);
    ::mkdir((dir + "/chd").c_str(), 0755);
    std::vector<uint8_t> whole;
    for (int t = 1; t <= kTracks; ++t) whole.insert(whole.end(), track.begin(), track.end());
    std::string oneFile;
    for (int t = 1; t <= kTracks; ++t) {
      char line[200];
      std::snprintf(line, sizeof line, "%s  TRACK %02d %s\n    INDEX 01 %02u:%02u:00\n",
                    t == 1 ? "FILE \"Game.bin\" BINARY\n" : "", t, t == 1 ? "MODE2/2352" : "AUDIO",
                    (t - 1) * kSectorsPerTrack / 75 / 60, (t - 1) * kSectorsPerTrack / 75 % 60);
      oneFile += line;
    }
    writeBytes(dir + "/chd/Game.cue", oneFile.data(), oneFile.size());
    writeBytes(dir + "/chd/Game.bin", whole.data(), whole.size());
    haveChd = std::system(("chdman createcd -f -i '" + dir + "/chd/Game.cue' -o '" + dir +
                           "/chd/Game.chd' >/dev/null 2>&1").c_str()) == 0;
    writeBytes(dir + "/ecm/Game.cue", oneFile.data(), oneFile.size());
    const std::string ecm = dir + "/ecm/Game.bin.ecm";
    std::vector<uint8_t> stream(whole.size() + 4096);
    uint32_t size = static_cast<uint32_t>(stream.size());
    if (EcmEncode(static_cast<uint32_t>(whole.size()), stream.data(), size, whole.data()) != 0) std::abort();
    writeBytes(ecm, stream.data(), size);
    return dir;
  }();
  return root;
}

std::string imageOf(const std::string& format) {
  return discFolder() + "/" + format + (format == "chd" ? "/Game.chd" : "/Game.cue");
}

void BM_OpenSources(benchmark::State& state, const std::string& format) {
  const std::string name = imageOf(format);
  if (format == "chd" && !haveChd) return state.SkipWithError("no chdman");
  for (auto _ : state) {
    OpenedImage image = openImage(name);
    size_t tracks = 0;
    if (image.sheetName.empty()) {
      tracks = image.sources.front()->storedTracks().size();
    } else {
      std::vector<uint64_t> sizes;
      uint32_t sectors = 0;
      for (const auto& source : image.sources) {
        sizes.push_back(source->restoredBytes());
        sectors += source->sectorCount();
      }
      CueSheetOnDisk sheet(image.sheetText, image.sheetName, std::move(sizes));
      sheet.parse();
      sheet.finalize(CDTime::fromFrames(kLeadInFrames + sectors));
      tracks = sheet.getTracks().size() - 1;
    }
    if (tracks != kTracks) state.SkipWithError("wrong track count");
  }
}

size_t heapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_SourceMemory(benchmark::State& state, const std::string& format) {
  const std::string name = imageOf(format);
  if (format == "chd" && !haveChd) return state.SkipWithError("no chdman");
  std::vector<uint8_t> sector(kSectorSize);
  double idle = 0, reading = 0, released = 0;
  for (auto _ : state) {
    const size_t before = heapBytes();
    OpenedImage image = openImage(name);
    idle = static_cast<double>(heapBytes() - before);
    for (const auto& source : image.sources) source->read(0, 1, sector.data());
    reading = static_cast<double>(heapBytes() - before);
    for (const auto& source : image.sources) source->release();
    released = static_cast<double>(heapBytes() - before);
  }
  state.counters["idle_bytes"] = idle;
  state.counters["reading_bytes"] = reading;
  state.counters["released_bytes"] = released;
}

}  // namespace

int main(int argc, char** argv) {
  for (const std::string& format : formatNames()) {
    benchmark::RegisterBenchmark(("BM_OpenSources/" + format).c_str(), BM_OpenSources, format)->MeasureProcessCPUTime();
  }
  for (const std::string& format : formatNames()) {
    benchmark::RegisterBenchmark(("BM_SourceMemory/" + format).c_str(), BM_SourceMemory, format)
        ->MeasureProcessCPUTime();
  }
  benchmark::Initialize(&argc, argv);
  discFolder();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::string cleanup = "rm -rf '" + discFolder() + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
