// Jumps into a disc while it preloads, and once it has: a host's read of a run not loaded yet
// must be served next, not after the preload. With "preload" set (4096 MB), the host reads
// random sectors (each a jump, 100 a second) from the moment the open returns until the drive
// says the disc is loaded, then 500 more.
//
//   bench_preload_jumps IMAGE
//
// prints one line:
//   RESULT preload_ms while_calls while_over20ms while_max_us loaded_calls loaded_over1ms loaded_max_us
// It uses only what earlier commits offer too (CDInterface's open and readSector, the drive's
// counters), so that it can be built from an earlier tree beside this one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "base/Exception.h"
#include "drive/Disc.h"
#include "platform/HeadlessDialogs.h"
#include "platform/Settings.h"
#include "plugin/CDInterface.h"

using namespace kestrum;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_preload_jumps IMAGE\n");
    return 2;
  }
  if (auto* headless = headlessDialogs()) headless->quiet = true;
  Settings::values["preload"] = "4096";
  std::FILE* quietOut = std::freopen("/dev/null", "w", stdout);
  (void)quietOut;
  try {
    CDInterface disc;
    const auto opened = Clock::now();
    disc.open(argv[1]);
    const uint32_t first = kLeadInFrames;
    const uint32_t end = disc.tracks.front().start.getAbsoluteFrame();
    std::mt19937 random(11);
    long whileCalls = 0, whileOver = 0, loadedCalls = 0, loadedOver = 0;
    double whileMax = 0, loadedMax = 0, preloadMs = 0;
    auto next = Clock::now();
    for (;;) {
      const bool loaded = disc.disc->drive().counters().preloadDone;
      if (loaded && preloadMs == 0) preloadMs = std::chrono::duration<double, std::milli>(Clock::now() - opened).count();
      if (loaded && loadedCalls >= 500) break;
      if (!loaded && std::chrono::duration<double>(Clock::now() - opened).count() > 120) break;
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
      const uint32_t at = first + static_cast<uint32_t>(random() % (end - first));
      const auto start = Clock::now();
      if (!disc.readSector(CDTime::fromFrames(at))) std::abort();
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      if (loaded) {
        ++loadedCalls;
        loadedOver += us > 1000;
        loadedMax = std::max(loadedMax, us);
      } else {
        ++whileCalls;
        whileOver += us > 20000;
        whileMax = std::max(whileMax, us);
      }
    }
    std::fprintf(stderr, "RESULT %.0f %ld %ld %.0f %ld %ld %.0f\n", preloadMs, whileCalls, whileOver, whileMax, loadedCalls,
                 loadedOver, loadedMax);
  } catch (const Exception& e) {
    std::fprintf(stderr, "ERROR %s\n", e.summary().c_str());
    return 1;
  }
  return 0;
}
