// The CD audio player reads through the drive from SDL's callback, against a deadline: once
// warmed up, a player's read (tryRead, asked again until its run is ready) allocates nothing,
// whether its run is ready, being read ahead, or read on its own thread after a jump (without
// a read-ahead), and with the sector cache filling.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "DriveFixture.h"
#include "support/CountedAllocations.h"

namespace kestrum::test {
namespace {

TEST(DriveAllocation, APlayersReadAllocatesNothingOnceWarm) {
  for (bool readAhead : {true, false}) {
    SCOPED_TRACE(readAhead ? "read-ahead" : "on the caller's thread");
    DriveSettings settings;
    settings.readAhead = readAhead;
    settings.cacheSectors = 400;
    DriveFixture f({{300, 1}, {200, 16}}, settings);
    std::array<uint8_t, 2352> out{};
    const auto playerRead = [&](uint32_t sector) {
      while (!f.drive->tryRead(sector, out.data(), Drive::Reader::player)) std::this_thread::yield();
    };
    // Warm: one read of each file.
    playerRead(0);
    playerRead(300);
    int wrong = 0;
    CountedAllocations counted;
    for (int round = 0; round < 3; ++round) {
      for (uint32_t s = 0; s < 500; s += (s % 97 == 0 ? 13 : 1)) {  // on, with a few jumps
        playerRead(s);
        wrong += !f.holds(out.data(), s);
      }
    }
    EXPECT_EQ(counted.stop(), 0);
    EXPECT_EQ(wrong, 0);
    // With a read-ahead the player waits for it, even on a jump, and never reads a source
    // on its own thread; without one it reads every run itself.
    if (readAhead) {
      EXPECT_EQ(f.drive->counters().runsDecodedByReader, 0u);
    } else {
      EXPECT_GT(f.drive->counters().runsDecodedByReader, 0u);
    }
  }
}

}  // namespace
}  // namespace kestrum::test
