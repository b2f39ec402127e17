// The drive over numbered sources: the disc's sectors end to end, the read-ahead keeping each
// reader's next runs ready (counted, not timed), jumps, failing runs, two readers at once,
// the sector cache, preload, releasing a source left behind, and stopping mid-read.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DriveFixture.h"
#include "base/Exception.h"

namespace kestrum::test {
namespace {

using Reader = Drive::Reader;

DriveSettings withReadAhead(bool on) {
  DriveSettings settings;
  settings.readAhead = on;
  return settings;
}

// The message of the error a read raises; empty when it reads.
std::string errorOf(Drive& drive, uint32_t sector) {
  std::array<uint8_t, 2352> out{};
  try {
    drive.read(sector, out.data());
  } catch (const Exception& e) {
    return e.summary();
  }
  return "";
}

TEST(Drive, LaysItsSourcesEndToEndInRunsThatNeverCrossAFile) {
  // A plain file (runs of the drive's own length), an empty file, a short one, and blocks of
  // 7 whose last block is short.
  const std::vector<SourceShape> shapes = {{70, 1}, {0, 4}, {3, 4}, {30, 7}};
  for (bool readAhead : {true, false}) {
    SCOPED_TRACE(readAhead ? "read-ahead" : "on the caller's thread");
    DriveFixture f(shapes, withReadAhead(readAhead));
    ASSERT_EQ(f.drive->sectorCount(), 103u);
    EXPECT_EQ(f.drive->firstSectorOf(1), 70u);
    EXPECT_EQ(f.drive->firstSectorOf(2), 70u);
    EXPECT_EQ(f.drive->firstSectorOf(3), 73u);
    std::array<uint8_t, 2352> out{};
    for (uint32_t s = 0; s < 103; ++s) {
      f.drive->read(s, out.data());
      ASSERT_TRUE(f.holds(out.data(), s)) << "sector " << s;
    }
    for (uint32_t s = 103; s-- > 0;) {
      f.drive->read(s, out.data(), Reader::player);
      ASSERT_TRUE(f.holds(out.data(), s)) << "sector " << s;
    }
    for (NumberedSource* source : f.sources) EXPECT_EQ(source->badRequests, 0u);
    EXPECT_EQ(errorOf(*f.drive, 103), "Seek past end of disc");
    EXPECT_EQ(errorOf(*f.drive, UINT32_MAX), "Seek past end of disc");
  }
}

TEST(Drive, SubchannelComesFromTheSourceThatHoldsTheSector) {
  DriveFixture f({{20, 1}, {30, 8}}, withReadAhead(true), [](NumberedSource& s, size_t i) { s.storesSubchannel = i == 1; });
  EXPECT_TRUE(f.drive->hasSubchannel());
  std::array<uint8_t, 96> sub{};
  std::array<uint8_t, 96> zeros{};
  f.drive->readSubchannel(19, sub.data());
  EXPECT_EQ(sub, zeros);
  f.drive->readSubchannel(20 + 29, sub.data());
  uint32_t number = 0;
  std::memcpy(&number, sub.data() + 92, 4);
  EXPECT_EQ(number, NumberedSource::numberOf(2, 29));
  EXPECT_THROW(f.drive->readSubchannel(50, sub.data()), Exception);
  DriveFixture none({{20, 1}}, withReadAhead(false));
  EXPECT_FALSE(none.drive->hasSubchannel());
}

TEST(Drive, SequentialReadingFindsTheNextRunsReady) {
  constexpr uint32_t kRun = 8, kRuns = 12;
  DriveFixture f({{kRun * kRuns, kRun}}, withReadAhead(true));
  std::array<uint8_t, 2352> out{};
  for (uint32_t run = 0; run < kRuns; ++run) {
    // Reading run - 1 asked for this run and the next: both come without a read of their own.
    const uint64_t ready = std::min(run + 2, kRuns);
    ASSERT_TRUE(f.waitFor([&](const Drive::Counters& c) { return c.runsDecoded >= ready; })) << "run " << run;
    for (uint32_t s = run * kRun; s < (run + 1) * kRun; ++s) {
      f.drive->read(s, out.data());
      ASSERT_TRUE(f.holds(out.data(), s));
    }
  }
  const Drive::Counters c = f.drive->counters();
  EXPECT_EQ(c.readsWaited, 0u);
  EXPECT_EQ(c.runsDecodedByReader, 0u);
  EXPECT_EQ(c.runsDecoded, kRuns);  // each run once
  EXPECT_EQ(f.sources[0]->readsOnReaderThread, 0u);
}

TEST(Drive, AJumpIsReadOnItsOwnAndTheReadAheadGoesOnAfterIt) {
  DriveFixture f({{8 * 20, 8}}, withReadAhead(true), [](NumberedSource& s, size_t) { s.holdRun(2); });
  NumberedSource& source = *f.sources[0];
  std::array<uint8_t, 2352> out{};
  ASSERT_TRUE(f.waitFor([](const Drive::Counters& c) { return c.runsDecoded == 2; }));  // runs 0 and 1
  f.drive->read(8, out.data());  // run 1: the read-ahead goes on to run 2 and waits there
  ASSERT_TRUE(source.waitAtGate());
  f.drive->read(8 * 12 + 3, out.data());  // a jump to run 12
  ASSERT_TRUE(f.holds(out.data(), 8 * 12 + 3));
  // Run 2 was given up at once, and runs 13 and 14 follow without the reader.
  ASSERT_TRUE(f.waitFor([](const Drive::Counters& c) { return c.runsAbandoned == 1 && c.runsDecoded >= 5; }))
      << f.drive->counters().runsAbandoned << " abandoned, " << f.drive->counters().runsDecoded << " read";
  source.letThrough();
  const Drive::Counters c = f.drive->counters();
  EXPECT_EQ(c.runsDecodedByReader, 1u);
  EXPECT_EQ(source.abandoned, 1u);
  for (uint32_t s = 8 * 13; s < 8 * 15; ++s) {
    f.drive->read(s, out.data());
    ASSERT_TRUE(f.holds(out.data(), s));
  }
  EXPECT_EQ(f.drive->counters().runsDecodedByReader, 1u);
  EXPECT_EQ(source.readsOnReaderThread, 1u);
}

// A run whose file fails to read is read again by each read that needs it: while it keeps
// failing every such read raises (and reads it once more), and once the file answers again it
// is served. A damaged run (its bytes read, found wrong) is read again only by a reader that
// comes to it from another run, not by each read of its sectors in turn.
TEST(Drive, AFailedRunIsReadAgainByTheNextReadThatNeedsIt) {
  struct Case {
    const char* name;
    bool readAhead;
    bool sequential;  // reached by reading on (the read-ahead meets it first) or by a jump
    Reader reader;
  };
  for (const bool fileFails : {true, false}) {
    for (const Case& c : {Case{"read ahead", true, true, Reader::host}, Case{"jump", true, false, Reader::host},
                          Case{"no read-ahead", false, true, Reader::host},
                          Case{"the player, read ahead", true, true, Reader::player},
                          Case{"the player, jump", true, false, Reader::player}}) {
      SCOPED_TRACE(std::string(c.name) + (fileFails ? ", its file fails" : ", damaged"));
      DriveFixture f({{16, 4}, {40, 4}}, withReadAhead(c.readAhead), [&](NumberedSource& s, size_t i) {
        if (i == 1) s.failRun(3, fileFails);
      });
      std::array<uint8_t, 2352> out{};
      const uint32_t bad = 16 + 12;  // run 3 of the second file
      if (c.sequential) {
        for (uint32_t s = 0; s < bad; ++s) f.drive->read(s, out.data(), c.reader);
      }
      const auto errorOfRead = [&](uint32_t sector) -> std::string {
        try {
          f.drive->read(sector, out.data(), c.reader);
        } catch (const Exception& e) {
          return e.summary();
        }
        return "";
      };
      uint64_t readsOfTheRun = 0;
      for (uint32_t s : {bad, bad + 3, bad + 1, bad}) {
        const uint64_t before = f.sources[1]->failures;
        const uint64_t waitedBefore = f.drive->counters().readsWaited;
        EXPECT_EQ(errorOfRead(s), "Damaged block 3 of track2.bin") << "sector " << s;
        readsOfTheRun += f.sources[1]->failures - before;
        // Read again, unless the read came while the read-ahead's read of it was failing (that
        // failure counted already) and took its error.
        if (fileFails && f.drive->counters().readsWaited == waitedBefore) {
          EXPECT_GE(f.sources[1]->failures - before, 1u) << "read again, sector " << s;
        }
      }
      EXPECT_LE(readsOfTheRun, fileFails ? 8u : 3u);
      for (uint32_t s : {bad - 1, bad + 4, 0u, bad + 20}) {
        f.drive->read(s, out.data(), c.reader);
        EXPECT_TRUE(f.holds(out.data(), s)) << "sector " << s;
      }
      // The source answers again: the run is served, every sector of it.
      f.sources[1]->failRun(NumberedSource::kNoRun);
      for (uint32_t s : {bad + 2, bad, bad + 1, bad + 3}) {
        EXPECT_EQ(errorOfRead(s), "") << "sector " << s;
        EXPECT_TRUE(f.holds(out.data(), s)) << "sector " << s;
      }
    }
  }
}

// More runs fail than are remembered (16) while the disk fails, reached by reading on: every
// one of them is served once it answers again.
TEST(Drive, EveryRunThatFailedWhileTheDiskFailedIsServedOnceItAnswers) {
  DriveFixture f({{400, 4}}, withReadAhead(true));
  std::array<uint8_t, 2352> out{};
  for (uint32_t run = 0; run < 100; ++run) {
    f.sources[0]->failRun(run, true);
    try {
      f.drive->read(run * 4, out.data());
    } catch (const Exception&) {
    }
  }
  f.sources[0]->failRun(NumberedSource::kNoRun);
  int wrong = 0;
  for (uint32_t s = 0; s < 400; ++s) {
    f.drive->read(s, out.data());
    wrong += !f.holds(out.data(), s);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(Drive, HostAndPlayerReadAtOnceAndGetEveryByteRight) {
  // Three files of different runs, a small decoding cost; the host reads on with jumps, the
  // player reads on through the last file, round and round.
  DriveSettings settings;
  settings.cacheSectors = 50;
  DriveFixture f({{300, 1}, {200, 16}, {150, 7}}, settings,
                 [](NumberedSource& s, size_t) { s.setDecodeCost(std::chrono::microseconds(200)); });
  std::atomic<int> wrong{0};
  std::atomic<int> errors{0};
  auto readAs = [&](Reader reader, uint32_t seed, bool jumps) {
    std::mt19937 random(seed);
    std::array<uint8_t, 2352> out{};
    uint32_t sector = reader == Reader::host ? 0 : 500;
    for (int i = 0; i < 3000; ++i) {
      try {
        f.drive->read(sector, out.data(), reader);
        if (!f.holds(out.data(), sector)) ++wrong;
      } catch (...) {
        ++errors;
      }
      if (jumps && random() % 100 == 0) {
        sector = random() % 650;
      } else if (++sector == 650) {
        sector = reader == Reader::host ? 0 : 500;
      }
    }
  };
  std::thread player(readAs, Reader::player, 2u, false);
  readAs(Reader::host, 1u, true);
  player.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(errors, 0);
  const Drive::Counters c = f.drive->counters();
  EXPECT_GT(c.runsDecoded, c.runsDecodedByReader);
  for (NumberedSource* source : f.sources) EXPECT_EQ(source->badRequests, 0u);
}

// The player's callback asks with tryRead, under the audio device's lock: while its run is
// held in a decode it answers at once, false, and once the read-ahead has the run, the sector.
TEST(Drive, TryReadNeverWaitsForTheDecodeOfItsRun) {
  DriveFixture f({{16, 1}, {64, 8}}, withReadAhead(true), [](NumberedSource& s, size_t i) {
    if (i == 1) s.holdRun(3);
  });
  std::array<uint8_t, 2352> out{};
  const uint32_t sector = 16 + 3 * 8 + 5;
  EXPECT_FALSE(f.drive->tryRead(sector, out.data()));
  ASSERT_TRUE(f.sources[1]->waitAtGate());  // the read-ahead took it up
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(f.drive->tryRead(sector, out.data()));
  f.sources[1]->letThrough();
  ASSERT_TRUE(f.waitFor([&](const Drive::Counters&) { return f.drive->tryRead(sector, out.data()); }));
  EXPECT_TRUE(f.holds(out.data(), sector));
  EXPECT_EQ(f.sources[1]->readsOnReaderThread, 0u);
  EXPECT_EQ(f.drive->counters().runsDecodedByReader, 0u);
  // A run that fails raises on tryRead as on read.
  f.sources[1]->failRun(6);
  std::string error;
  ASSERT_TRUE(f.waitFor([&](const Drive::Counters&) {
    try {
      (void)f.drive->tryRead(16 + 6 * 8, out.data());
    } catch (const Exception& e) {
      error = e.summary();
    }
    return !error.empty();
  }));
  EXPECT_EQ(error, "Damaged block 6 of track2.bin");
}

// The open waits for the disc's first run: the host's first read then finds it kept.
TEST(Drive, AfterAwaitingTheFirstRunTheFirstReadFindsItReady) {
  DriveFixture f({{64, 16}}, withReadAhead(true), [](NumberedSource& s, size_t) {
    s.setDecodeCost(std::chrono::milliseconds(30));
  });
  f.drive->awaitFirstRun();
  EXPECT_GE(f.sources[0]->reads, 1u);
  std::array<uint8_t, 2352> out{};
  f.drive->read(0, out.data());
  EXPECT_TRUE(f.holds(out.data(), 0));
  EXPECT_EQ(f.drive->counters().readsWaited, 0u);
  EXPECT_EQ(f.drive->counters().runsDecodedByReader, 0u);
  DriveFixture alone({{64, 16}}, withReadAhead(false));
  alone.drive->awaitFirstRun();  // nothing to wait for
  EXPECT_EQ(alone.sources[0]->reads, 0u);
}

TEST(Drive, CacheSectorsKeepWhatTheRunSlotsNoLongerHold) {
  // A small disc, and one of more than 4 GB read past its 4 GB.
  struct Case {
    uint32_t discSectors, from;
  };
  for (const Case c : {Case{8 * 30, 0}, Case{2'000'000, 1'900'000}}) {
    for (uint32_t cacheSectors : {0u, 64u}) {
      SCOPED_TRACE("disc of " + std::to_string(c.discSectors) + ", cache of " + std::to_string(cacheSectors));
      DriveSettings settings = withReadAhead(false);
      settings.cacheSectors = cacheSectors;
      DriveFixture f({{c.discSectors, 8}}, settings);
      std::array<uint8_t, 2352> out{};
      f.drive->read(c.from + 5, out.data());
      for (uint32_t run = 10; run < 30; ++run) f.drive->read(c.from + run * 8, out.data());  // the slots see other runs
      const uint64_t before = f.sourceReads();
      f.drive->read(c.from + 5, out.data());
      EXPECT_TRUE(f.holds(out.data(), c.from + 5));
      EXPECT_EQ(f.sourceReads() - before, cacheSectors ? 0u : 1u);
      f.drive->read(c.from + 6, out.data());  // never read: not in the cache
      EXPECT_TRUE(f.holds(out.data(), c.from + 6));
    }
  }
}

TEST(Drive, ACachedSectorIsServedWithoutWaitingForItsRunBeingReadAgain) {
  DriveSettings settings = withReadAhead(true);
  settings.cacheSectors = 64;
  DriveFixture f({{8 * 40, 8}}, settings);
  std::array<uint8_t, 2352> out{};
  f.drive->read(5, out.data());
  for (uint32_t run = 10; run < 40; ++run) f.drive->read(run * 8, out.data());  // run 0 leaves the slots
  // The read-ahead reads run 0 again for the player, and is held there.
  f.sources[0]->holdRun(0);
  ASSERT_FALSE(f.drive->tryRead(0, out.data()));
  ASSERT_TRUE(f.sources[0]->waitAtGate());
  const uint64_t waitedBefore = f.drive->counters().readsWaited;
  std::atomic<bool> served{false};
  std::thread host([&] {
    std::array<uint8_t, 2352> hostOut{};
    f.drive->read(5, hostOut.data());
    served = f.holds(hostOut.data(), 5);
  });
  for (int i = 0; i < 5000 && !served; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(served) << "the cached sector waited for its run";
  f.sources[0]->letThrough();
  host.join();
  EXPECT_TRUE(served);
  EXPECT_EQ(f.drive->counters().readsWaited, waitedBefore);
}

TEST(Drive, PreloadFillsTheWholeDiscWithinItsLimit) {
  const std::vector<SourceShape> shapes = {{100, 1}, {64, 16}, {45, 7}};
  const uint64_t discBytes = uint64_t{209} * 2352;
  for (bool fits : {true, false}) {
    SCOPED_TRACE(fits ? "within the limit" : "one byte over it");
    DriveSettings settings;
    settings.preload = true;
    settings.preloadLimitBytes = fits ? discBytes : discBytes - 1;
    DriveFixture f(shapes, settings, [](NumberedSource& s, size_t i) {
      if (i == 2) s.failRun(2);
    });
    std::array<uint8_t, 2352> out{};
    if (fits) {
      ASSERT_TRUE(f.waitFor([](const Drive::Counters& c) { return c.preloadDone; }));
      EXPECT_EQ(f.drive->counters().sectorsPreloaded, 209u - 7);  // all but the failed run
      for (NumberedSource* source : f.sources) EXPECT_GE(source->releases, 1u);
      EXPECT_FALSE(f.drive->counters().preloadRefused);
    } else {
      EXPECT_TRUE(f.drive->counters().preloadRefused);
    }
    const uint64_t before = f.sourceReads();
    for (uint32_t s = 0; s < 209; ++s) {
      if (s >= 164 + 14 && s < 164 + 21) {
        EXPECT_EQ(errorOf(*f.drive, s), "Damaged block 2 of track3.bin");
        continue;
      }
      f.drive->read(s, out.data(), s % 2 ? Reader::player : Reader::host);
      ASSERT_TRUE(f.holds(out.data(), s)) << "sector " << s;
    }
    if (fits) {
      EXPECT_EQ(f.sourceReads(), before);  // everything came from memory
    } else {
      EXPECT_FALSE(f.drive->counters().preloadDone);
      EXPECT_EQ(f.drive->counters().sectorsPreloaded, 0u);
    }
  }
}

TEST(Drive, ReleasesAFileOnceReadingHasLeftIt) {
  for (bool readAhead : {true, false}) {
    SCOPED_TRACE(readAhead ? "read-ahead" : "on the caller's thread");
    DriveFixture f({{40, 4}, {40, 4}, {40, 4}}, withReadAhead(readAhead));
    std::array<uint8_t, 2352> out{};
    for (uint32_t s = 0; s < 100; ++s) f.drive->read(s, out.data());
    ASSERT_TRUE(f.waitFor([&](const Drive::Counters&) { return f.sources[1]->releases >= 1; }));
    EXPECT_EQ(f.sources[0]->releases, 1u);
    EXPECT_EQ(f.sources[2]->releases, 0u);  // being read
    // The player in the last file keeps it; the host going back does not release it.
    f.drive->read(110, out.data(), Reader::player);
    f.drive->read(0, out.data());
    EXPECT_EQ(f.sources[2]->releases, 0u);
    f.drive->read(10, out.data(), Reader::player);
    ASSERT_TRUE(f.waitFor([&](const Drive::Counters&) { return f.sources[2]->releases == 1; }));
  }
}

TEST(Drive, DestructionGivesUpAReadInProgress) {
  // The read-ahead starts on the disc's first run at once. One read waits at a gate that never
  // opens, the other is a decode of ten minutes: destruction gives both up, or never returns.
  struct Case {
    const char* name;
    bool gate;
  };
  for (const Case& c : {Case{"at a gate", true}, Case{"decoding", false}}) {
    SCOPED_TRACE(c.name);
    std::atomic<uint64_t> abandoned{0};
    auto f = std::make_unique<DriveFixture>(std::vector<SourceShape>{{64, 8}}, withReadAhead(true),
                                            [&](NumberedSource& s, size_t) {
                                              s.abandonTally = &abandoned;
                                              if (c.gate) s.holdRun(0);
                                              else s.setDecodeCost(std::chrono::minutes(10));
                                            });
    if (c.gate) {
      ASSERT_TRUE(f->sources[0]->waitAtGate());
    } else {
      ASSERT_TRUE(f->waitFor([&](const Drive::Counters&) { return f->sources[0]->inProgress > 0; }));
    }
    f.reset();
    EXPECT_EQ(abandoned, 1u);
  }
}

}  // namespace
}  // namespace kestrum::test
