// A host's view of streaming: sector reads through the open disc that the plug-in's
// CDRreadTrack uses, timed one call at a time, at a game's pace (150 sectors a second by
// default) and in jumps to a random sector followed by a run of 1 to 128 sectors. For the plain
// track and each compressed format, in both cache modes, it prints p50, p99, p99.9 and max per
// call and the number of calls over 1 ms per 1000 sectors.
//
//   bench_stream prepare FOLDER   writes FOLDER/track.bin and its five compressed forms
//   bench_stream run FOLDER       reads them; one "RESULT" line per format, mode and pattern
//
// The first read after opening (a jump to where the pattern starts) is timed apart and
// printed as a "FIRST" line: it is where the reader settles in (the sector cache sets its
// storage aside there), so it is left out of the pattern's figures. With
// KESTRUM_BENCH_SLOW=1 every call over 1 ms is printed to standard error as a "SLOW" line
// (call number, sector, microseconds, whether the call entered a new run of its source).
// Mode "old" keeps no sectors beside the read-ahead's runs, "new" 32 MB of them.
//
// bench/stream_compare.sh builds this program from an earlier commit too and runs both
// side by side on the same files, so that the figures of the two come from the same run;
// it therefore uses only what that earlier commit offers.
// Environment: KESTRUM_BENCH_MB (track size, default 60), KESTRUM_BENCH_CALLS (calls per
// pattern, default 1500), KESTRUM_BENCH_PACE (sectors a second, default 150; 0 = no pauses),
// KESTRUM_BENCH_FORMATS (space-separated subset of "plain .ez .ebz .elzma .elzo .secm"),
// KESTRUM_BENCH_PATTERNS (subset of "sequential jumps"), KESTRUM_BENCH_MODES (of "old new").
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tools/SampleTrack.h"
#include "codec/CompressedFormats.h"
#include "drive/Disc.h"
#include "tool/TrackTool.h"
#include "platform/HeadlessDialogs.h"
#if __has_include("platform/Settings.h")
#include "platform/Settings.h"
#else
#include "ui/Settings.h"  // an earlier commit, built by bench/stream_compare.sh
#endif

using namespace kestrum;
using Clock = std::chrono::steady_clock;

namespace {

// "plain", then the compressed formats' extensions in the order a sheet's copies are looked for.
const std::vector<const char*>& formats() {
  static const std::vector<const char*> names = [] {
    std::vector<const char*> made{"plain"};
    for (size_t i = 0; i < kCompressedFormatCount; ++i) made.push_back(compressedCopyOrder()[i]->extension());
    return made;
  }();
  return names;
}

long envNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

std::string imageName(const std::string& folder, const std::string& format) {
  return folder + "/track.bin" + (format == "plain" ? "" : format);
}

int prepare(const std::string& folder) {
  const auto sectors = static_cast<uint32_t>(envNumber("KESTRUM_BENCH_MB", 60) * 1000 * 1000 / kSectorSize);
  const auto track = sample::makeTrack(sectors);
  const std::string plain = imageName(folder, "plain");
  std::FILE* f = std::fopen(plain.c_str(), "wb");
  if (!f || std::fwrite(track.data(), 1, track.size(), f) != track.size()) return 1;
  std::fclose(f);
  for (const char* format : formats()) {
    if (std::strcmp(format, "plain") == 0) continue;
    const std::string data = imageName(folder, format);
    const auto result = compressTrack(std::make_unique<RawFileSource>(plain), *findCompressedFormat(format), data, data + ".index", 2);
    if (result.status != TrackToolStatus::done) {
      std::fprintf(stderr, "%s: %s\n", format, result.error.c_str());
      return 1;
    }
  }
  return 0;
}

struct Stats {
  double p50, p99, p999, max, over1msPer1000;
};

Stats summarize(std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<size_t>(q * micros.size()))]; };
  const auto over = std::count_if(micros.begin(), micros.end(), [](double us) { return us > 1000.0; });
  return {at(0.50), at(0.99), at(0.999), micros.back(), 1000.0 * static_cast<double>(over) / micros.size()};
}

// The frames a pattern reads, in order.
std::vector<uint32_t> pattern(bool jumps, uint32_t sectors, size_t calls) {
  std::vector<uint32_t> frames;
  frames.reserve(calls);
  std::mt19937 random(16);
  uint32_t next = 0;
  while (frames.size() < calls) {
    uint32_t run = static_cast<uint32_t>(calls);
    if (jumps) {
      next = random() % sectors;
      run = 1 + random() % 128;
    }
    for (uint32_t i = 0; i < run && frames.size() < calls; ++i) {
      frames.push_back(kLeadInFrames + next);
      next = (next + 1) % sectors;
    }
  }
  return frames;
}

struct Outcome {
  Stats stats;
  double firstMicros;
};

Outcome stream(const std::string& image, const char* format, const char* mode, bool jumps) {
  DriveSettings settings;
  settings.cacheSectors = std::string(mode) == "new" ? 14240 : 0;  // 32 MB beside the read-ahead's runs
  std::unique_ptr<Disc> disc = Disc::open(image, settings);
  const uint32_t sectors = disc->length().getAbsoluteFrame() - kLeadInFrames;
  const uint32_t runSectors = std::max(1u, disc->drive().sources().front()->runLength());
  std::vector<uint8_t> sector(kSectorSize);
  const auto frames = pattern(jumps, sectors, static_cast<size_t>(envNumber("KESTRUM_BENCH_CALLS", 1500)) + 1);
  const long pace = envNumber("KESTRUM_BENCH_PACE", 150);
  const bool reportSlow = envNumber("KESTRUM_BENCH_SLOW", 0) != 0;
  const auto period = pace > 0 ? std::chrono::nanoseconds(1000000000L / pace) : std::chrono::nanoseconds(0);
  std::vector<uint8_t> host(kSectorSize);
  std::vector<double> micros;
  micros.reserve(frames.size());
  double firstMicros = 0;
  // Sequential streaming starts somewhere in the middle, as a game's does after a menu.
  const uint32_t shift = jumps ? 0 : sectors / 3;
  Clock::time_point due = Clock::now();
  uint32_t lastRun = UINT32_MAX;
  for (size_t call = 0; call < frames.size(); ++call) {
    if (period.count() > 0) {
      due += period;
      std::this_thread::sleep_until(due);
    }
    const uint32_t f = kLeadInFrames + (frames[call] - kLeadInFrames + shift) % sectors;
    const uint32_t run = (f - kLeadInFrames) / runSectors;
    const auto start = Clock::now();
    disc->read(CDTime::fromFrames(f), sector.data());
    const auto end = Clock::now();
    std::memcpy(host.data(), sector.data() + 12, kSectorSize - 12);  // what the host takes
    const double us = std::chrono::duration<double, std::micro>(end - start).count();
    if (call == 0) {
      firstMicros = us;
      lastRun = run;
      continue;
    }
    micros.push_back(us);
    if (reportSlow && us > 1000.0) {
      std::fprintf(stderr, "SLOW %s %s %s call %zu sector %u %.0f us%s\n", format, mode, jumps ? "jumps" : "sequential",
                   call, f - kLeadInFrames, us, run == lastRun ? "" : " new run");
    }
    lastRun = run;
  }
  return {summarize(micros), firstMicros};
}

// Whether the space-separated list in the environment variable names word (no list: all do).
bool listed(const char* variable, const char* word) {
  const std::string list = std::getenv(variable) ? std::getenv(variable) : "";
  return list.empty() || (" " + list + " ").find(std::string(" ") + word + " ") != std::string::npos;
}

int run(const std::string& folder) {
  for (const char* format : formats()) {
    if (!listed("KESTRUM_BENCH_FORMATS", format)) continue;
    for (const char* mode : {"old", "new"}) {
      if (!listed("KESTRUM_BENCH_MODES", mode)) continue;
      for (bool jumps : {false, true}) {
        if (!listed("KESTRUM_BENCH_PATTERNS", jumps ? "jumps" : "sequential")) continue;
        const Outcome o = stream(imageName(folder, format), format, mode, jumps);
        const Stats& s = o.stats;
        std::printf("FIRST %s %s %s %.1f\n", format, mode, jumps ? "jumps" : "sequential", o.firstMicros);
        std::printf("RESULT %s %s %s %.1f %.1f %.1f %.1f %.2f\n", format, mode, jumps ? "jumps" : "sequential", s.p50,
                    s.p99, s.p999, s.max, s.over1msPer1000);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto* headless = headlessDialogs()) headless->quiet = true;
  if (argc == 3 && std::strcmp(argv[1], "prepare") == 0) return prepare(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "run") == 0) return run(argv[2]);
  std::fprintf(stderr, "usage: %s prepare|run FOLDER\n", argv[0]);
  return 2;
}
