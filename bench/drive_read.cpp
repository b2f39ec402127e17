// A host reading a disc through the drive at a game's pace (sped up tenfold: 1500 sectors a
// second), on runs that cost what a .elzma block costs to restore (a busy 10 ms per 200
// sectors), with a jump to another place every 500 sectors, as a game loading another file.
// Counters per 1000 reads: those that took over 1 ms ("slow"), that waited for the read-ahead,
// and runs read on the host's own thread; and the mean time of a jump's read ("jumpMs").
// Baseline in the same run: the drive without its read-ahead, every run read on the caller's
// thread. A third case adds the CD audio player reading on beside the host (75 sectors a
// second, sped up the same).
// KESTRUM_BENCH_RUN_US sets the cost of a run in microseconds (default 10000).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "../tests/support/NumberedSource.h"
#include "drive/Drive.h"

using namespace kestrum;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kRunLength = 200;
constexpr uint32_t kDiscSectors = kRunLength * 400;
constexpr int kReads = 3000;
constexpr int kJumpEvery = 500;
constexpr auto kHostPace = std::chrono::microseconds(1000000 / 1500);
constexpr auto kPlayerPace = std::chrono::microseconds(1000000 / 750);

std::chrono::microseconds runCost() {
  const char* given = std::getenv("KESTRUM_BENCH_RUN_US");
  return std::chrono::microseconds(given ? std::atoi(given) : 10000);
}

enum Mode { noReadAhead, readAhead, readAheadWithPlayer };

void BM_DriveHostRead(benchmark::State& state) {
  const Mode mode = static_cast<Mode>(state.range(0));
  uint64_t slow = 0, reads = 0, waited = 0, byReader = 0;
  double worstMs = 0, jumpMs = 0;
  uint64_t jumps = 0;
  for (auto _ : state) {
    auto source = std::make_unique<test::NumberedSource>(kDiscSectors, kRunLength, 1);
    source->setDecodeCost(runCost());
    std::vector<std::unique_ptr<SectorSource>> sources;
    sources.push_back(std::move(source));
    DriveSettings settings;
    settings.readAhead = mode != noReadAhead;
    Drive drive(std::move(sources), settings);

    std::atomic<bool> hostDone{false};
    std::thread player;
    if (mode == readAheadWithPlayer) {
      player = std::thread([&] {
        std::array<uint8_t, 2352> out{};
        uint32_t sector = kDiscSectors / 2;
        for (auto next = Clock::now(); !hostDone; next += kPlayerPace) {
          drive.read(sector, out.data(), Drive::Reader::player);
          sector = sector + 1 < kDiscSectors ? sector + 1 : kDiscSectors / 2;
          std::this_thread::sleep_until(next);
        }
      });
    }
    std::mt19937 random(7);
    std::array<uint8_t, 2352> out{};
    uint32_t sector = 0;
    auto next = Clock::now();
    for (int i = 0; i < kReads; ++i) {
      const bool jump = i > 0 && i % kJumpEvery == 0;
      if (jump) sector = random() % (kDiscSectors - kJumpEvery);
      const auto start = Clock::now();
      drive.read(sector++, out.data());
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      slow += ms > 1.0;
      worstMs = std::max(worstMs, ms);
      if (jump) {
        jumpMs += ms;
        ++jumps;
      }
      next += kHostPace;
      std::this_thread::sleep_until(next);
    }
    hostDone = true;
    if (player.joinable()) player.join();
    const Drive::Counters c = drive.counters();
    reads += kReads;
    waited += c.readsWaited;
    byReader += c.runsDecodedByReader;
  }
  const double per1000 = 1000.0 / static_cast<double>(reads);
  state.counters["slowPer1000"] = static_cast<double>(slow) * per1000;
  state.counters["waitedPer1000"] = static_cast<double>(waited) * per1000;
  state.counters["runsOnHostPer1000"] = static_cast<double>(byReader) * per1000;
  state.counters["worstMs"] = worstMs;
  state.counters["jumpMs"] = jumpMs / static_cast<double>(jumps);
}

}  // namespace

BENCHMARK(BM_DriveHostRead)
    ->ArgName("mode")
    ->Arg(noReadAhead)
    ->Arg(readAhead)
    ->Arg(readAheadWithPlayer)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
