// A game that loads the same files again (a level entered anew, a menu's files read back):
// through the plug-in's own open and reads (CDInterface), the host reads a set of files spread
// over the data track, each from its first sector to its last, then the whole set again in
// another order, at a game's pace. What each read costs the host with the drive's sector cache
// ("cachemode" new, "cachesize" KESTRUM_BENCH_CACHE sectors) and without it (0: "cachemode"
// old), the two run side by side on the same image.
//
//   bench_host_rereads IMAGE
//
// prints one line:
//   RESULT first_pass_over1ms_per1000 again_over1ms_per1000 again_max_us again_total_ms cpu_ms
// "again" is every pass after the first; cpu_ms the process's CPU (all threads) over the reads.
// Environment: KESTRUM_BENCH_CACHE (default 0), KESTRUM_BENCH_FILES (default 40),
// KESTRUM_BENCH_FILE_SECTORS (default 24), KESTRUM_BENCH_PASSES (default 4),
// KESTRUM_BENCH_PACE (sectors a second, default 1500: a game's pace sped up tenfold).
// It uses only CDInterface's open and readSector, so that it builds from an earlier tree too.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

struct Pass {
  long reads = 0, over = 0;
  double maxUs = 0, totalUs = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_host_rereads IMAGE\n");
    return 2;
  }
  if (auto* headless = headlessDialogs()) headless->quiet = true;
  const long cache = envNumber("KESTRUM_BENCH_CACHE", 0);
  Settings::values["cachemode"] = cache > 0 ? "new" : "old";
  Settings::values["cachesize"] = std::to_string(cache);
  const long files = envNumber("KESTRUM_BENCH_FILES", 40);
  const long fileSectors = envNumber("KESTRUM_BENCH_FILE_SECTORS", 24);
  const long passes = envNumber("KESTRUM_BENCH_PASSES", 4);
  const long pace = envNumber("KESTRUM_BENCH_PACE", 1500);
  std::FILE* quietOut = std::freopen("/dev/null", "w", stdout);  // the open's diagnostic lines
  (void)quietOut;
  try {
    CDInterface disc;
    disc.open(argv[1]);
    const uint32_t first = kLeadInFrames;
    // The data track: up to where the second track starts (or the lead-out).
    const uint32_t end = disc.tracks.size() > 2 ? disc.tracks[2].start.getAbsoluteFrame()
                                                : disc.tracks.front().start.getAbsoluteFrame();
    std::mt19937 random(38);
    std::vector<uint32_t> starts;
    for (long i = 0; i < files; ++i)
      starts.push_back(first + static_cast<uint32_t>(random() % (end - first - static_cast<uint32_t>(fileSectors))));

    const auto period = std::chrono::duration<double>(pace > 0 ? 1.0 / static_cast<double>(pace) : 0.0);
    const double cpu0 = cpuMs();
    Pass firstPass, again;
    auto next = Clock::now();
    for (long pass = 0; pass < passes; ++pass) {
      Pass& p = pass == 0 ? firstPass : again;
      for (uint32_t start : starts) {
        for (uint32_t f = start; f < start + static_cast<uint32_t>(fileSectors); ++f) {
          if (pace > 0) {
            std::this_thread::sleep_until(next);
            next += std::chrono::duration_cast<Clock::duration>(period);
          }
          const auto t0 = Clock::now();
          if (!disc.readSector(CDTime::fromFrames(f))) std::abort();
          const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
          ++p.reads;
          if (us > 1000) ++p.over;
          p.maxUs = std::max(p.maxUs, us);
          p.totalUs += us;
        }
      }
      std::shuffle(starts.begin(), starts.end(), random);
    }
    const double cpu = cpuMs() - cpu0;
    auto per1000 = [](const Pass& p) { return p.reads ? 1000.0 * static_cast<double>(p.over) / static_cast<double>(p.reads) : 0.0; };
    std::fprintf(stderr, "RESULT %.1f %.1f %.0f %.1f %.0f\n", per1000(firstPass), per1000(again), again.maxUs,
                 again.totalUs / 1000.0, cpu);
  } catch (const Exception& e) {
    std::fprintf(stderr, "ERROR %s\n", e.summary().c_str());
    return 1;
  }
  return 0;
}
