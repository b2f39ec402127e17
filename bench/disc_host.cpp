// A host's view of a whole disc through the plug-in's own open and reads (CDInterface): what
// opening costs, the memory reading the whole disc takes, and how long each sector read takes
// at a game's pace, sequentially and with jumps. One image per run, so that the peak memory is
// this image's alone.
//
//   bench_disc_host run IMAGE [preload]
//
// prints one line:
//   RESULT open_cpu_ms open_wall_ms peak_mb seq_over1ms_per1000 seq_max_us jump_over1ms_per1000 jump_max_us first_read_us
// open_cpu is the process's CPU (all threads) from before the open until it returns; peak_mb
// is the rise of the peak resident size from before the open to after a whole-disc read (every
// sector in order, no pauses) and the paced patterns. "preload" sets the plug-in's "preload"
// setting to 4096 MB and waits KESTRUM_BENCH_PRELOAD_WAIT seconds (default 5) after the open.
//
//   bench_disc_host rereads IMAGE
//
// is a game that loads the same files again (a level entered anew, a menu's files read back):
// it reads KESTRUM_BENCH_FILES files (default 40) of KESTRUM_BENCH_FILE_SECTORS sectors (default
// 24) spread over the data track, each from its first sector to its last, then the whole set
// again in another order, KESTRUM_BENCH_PASSES times in all (default 4), at KESTRUM_BENCH_PACE
// (default here 1500: a game's pace sped up tenfold), with the drive's sector cache
// ("cachemode" new, "cachesize" KESTRUM_BENCH_CACHE sectors) or without it (0, the default:
// "cachemode" old). It prints one line:
//   RESULT first_pass_over1ms_per1000 again_over1ms_per1000 again_max_us again_total_ms cpu_ms
// "again" is every pass after the first, again_total_ms the time the host spent in those
// reads, cpu_ms the process's CPU (all threads) over all the reads.
//
// bench/disc_compare.sh builds this program from an earlier commit too and runs both on the
// same files; it therefore uses only what both offer (CDInterface's open, readSector and
// sectorBuffer).
// Environment: KESTRUM_BENCH_CALLS (calls per paced pattern, default 1000), KESTRUM_BENCH_PACE
// (sectors a second, default 150).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/Exception.h"
#include "platform/HeadlessDialogs.h"
#include "platform/Settings.h"
#include "plugin/CDInterface.h"

using namespace kestrum;
using Clock = std::chrono::steady_clock;

namespace {

long envNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

double cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// A line of /proc/self/status in kB ("VmHWM", "VmRSS").
long statusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key) + 1, nullptr, 10);
  }
  return 0;
}

double microsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Paced {
  double overPer1000 = 0;
  double maxUs = 0;
  double totalUs = 0;
};

// Reads the sectors in order, one call at a time at the pace, timing each call.
Paced pacedReads(CDInterface& disc, const std::vector<uint32_t>& frames, long pace) {
  Paced result;
  long over = 0;
  const auto period = std::chrono::duration<double>(pace > 0 ? 1.0 / static_cast<double>(pace) : 0.0);
  auto next = Clock::now();
  for (uint32_t f : frames) {
    if (pace > 0) {
      std::this_thread::sleep_until(next);
      next += std::chrono::duration_cast<Clock::duration>(period);
    }
    const auto start = Clock::now();
    if (!disc.readSector(CDTime::fromFrames(f))) std::abort();
    const double us = microsSince(start);
    if (us > 1000) ++over;
    result.maxUs = std::max(result.maxUs, us);
    result.totalUs += us;
  }
  result.overPer1000 = frames.empty() ? 0 : 1000.0 * static_cast<double>(over) / static_cast<double>(frames.size());
  return result;
}

// The passes over the same files: see the top of this file.
int rereads(const char* image) {
  const long cache = envNumber("KESTRUM_BENCH_CACHE", 0);
  Settings::values["cachemode"] = cache > 0 ? "new" : "old";
  Settings::values["cachesize"] = std::to_string(cache);
  const long files = envNumber("KESTRUM_BENCH_FILES", 40);
  const long fileSectors = envNumber("KESTRUM_BENCH_FILE_SECTORS", 24);
  const long passes = envNumber("KESTRUM_BENCH_PASSES", 4);
  const long pace = envNumber("KESTRUM_BENCH_PACE", 1500);
  try {
    CDInterface disc;
    disc.open(image);
    const uint32_t first = kLeadInFrames;
    // The data track: up to where the second track starts (or the lead-out).
    const uint32_t end = disc.tracks.size() > 2 ? disc.tracks[2].start.getAbsoluteFrame()
                                                : disc.tracks.front().start.getAbsoluteFrame();
    std::mt19937 random(38);
    std::vector<uint32_t> starts;
    for (long i = 0; i < files; ++i)
      starts.push_back(first + static_cast<uint32_t>(random() % (end - first - static_cast<uint32_t>(fileSectors))));
    std::vector<uint32_t> firstPass, again;
    for (long pass = 0; pass < passes; ++pass) {
      for (uint32_t start : starts)
        for (uint32_t f = start; f < start + static_cast<uint32_t>(fileSectors); ++f) (pass ? again : firstPass).push_back(f);
      std::shuffle(starts.begin(), starts.end(), random);
    }
    const double cpu0 = cpuMs();
    const Paced one = pacedReads(disc, firstPass, pace);
    const Paced more = pacedReads(disc, again, pace);
    std::fprintf(stderr, "RESULT %.1f %.1f %.0f %.1f %.0f\n", one.overPer1000, more.overPer1000, more.maxUs,
                 more.totalUs / 1000.0, cpuMs() - cpu0);
  } catch (const Exception& e) {
    std::fprintf(stderr, "ERROR %s\n", e.summary().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "rereads") {
    if (auto* headless = headlessDialogs()) headless->quiet = true;
    std::FILE* quietOut = std::freopen("/dev/null", "w", stdout);  // the open's diagnostic lines
    (void)quietOut;
    return rereads(argv[2]);
  }
  if (argc < 3 || std::string(argv[1]) != "run") {
    std::fprintf(stderr, "usage: bench_disc_host run IMAGE [preload] | rereads IMAGE\n");
    return 2;
  }
  if (auto* headless = headlessDialogs()) headless->quiet = true;
  const bool preload = argc > 3 && std::string(argv[3]) == "preload";
  Settings::values["preload"] = preload ? "4096" : "";
  const long calls = envNumber("KESTRUM_BENCH_CALLS", 1000);
  const long pace = envNumber("KESTRUM_BENCH_PACE", 150);
  std::FILE* quietOut = std::freopen("/dev/null", "w", stdout);  // the open's diagnostic lines
  (void)quietOut;
  try {
    CDInterface disc;
    const long rssBefore = statusKb("VmRSS");
    const double cpu0 = cpuMs();
    const auto wall0 = Clock::now();
    disc.open(argv[2]);
    const double openCpu = cpuMs() - cpu0;
    const double openWall = microsSince(wall0) / 1000.0;
    const uint32_t first = kLeadInFrames;
    const uint32_t end = disc.tracks.front().start.getAbsoluteFrame();  // the lead-out
    if (preload) std::this_thread::sleep_for(std::chrono::seconds(envNumber("KESTRUM_BENCH_PRELOAD_WAIT", 5)));

    const auto firstStart = Clock::now();
    if (!disc.readSector(CDTime::fromFrames(first))) std::abort();
    const double firstRead = microsSince(firstStart);

    std::vector<uint32_t> sequential;
    for (uint32_t f = first + 1; f < end && sequential.size() < static_cast<size_t>(calls); ++f) sequential.push_back(f);
    const Paced seq = pacedReads(disc, sequential, pace);

    std::vector<uint32_t> jumps;
    std::mt19937 random(75);
    while (jumps.size() < static_cast<size_t>(calls)) {
      const uint32_t at = first + static_cast<uint32_t>(random() % (end - first));
      const uint32_t run = 1 + static_cast<uint32_t>(random() % 64);
      for (uint32_t f = at; f < end && f < at + run && jumps.size() < static_cast<size_t>(calls); ++f) jumps.push_back(f);
    }
    const Paced jump = pacedReads(disc, jumps, pace);

    std::vector<uint32_t> whole;
    for (uint32_t f = first; f < end; ++f) whole.push_back(f);
    pacedReads(disc, whole, 0);
    const double peakMb = static_cast<double>(statusKb("VmHWM") - rssBefore) / 1024.0;
    std::fprintf(stderr, "RESULT %.1f %.1f %.1f %.1f %.0f %.1f %.0f %.0f\n", openCpu, openWall, peakMb, seq.overPer1000,
                 seq.maxUs, jump.overPer1000, jump.maxUs, firstRead);
  } catch (const Exception& e) {
    std::fprintf(stderr, "ERROR %s\n", e.summary().c_str());
    return 1;
  }
  return 0;
}
