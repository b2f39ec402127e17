// The exports' guards: a call that shares the disc never waits for another thread's call, a
// change of disc waits for the calls in progress and meanwhile every other call answers as
// without a disc, and a call made inside a change on its own thread (a message loop inside the
// open) runs at once. Ordering only: each step waits for the one before it, never for time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "plugin/CDInterface.h"
#include "plugin/DiscCall.h"

namespace kestrum {
namespace {

// Polls, bounded, until done(); false when it never came.
template <typename Done>
bool eventually(Done done) {
  for (int i = 0; i < 20000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

CDInterface* sharedDisc() {
  return useDisc<CDInterface*>(ErrorDisplay::logLine, nullptr, [](CDInterface* disc) { return disc; });
}

TEST(DiscCall, SharingNeverWaitsAndAChangeWaitsForTheCallsInProgress) {
  CDInterface disc;
  openDisc = &disc;
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::atomic<bool> changed{false};
  // A read in progress on the host's emulation thread (a long decode).
  std::thread reader([&] {
    useDisc<int>(ErrorDisplay::logLine, -1, [&](CDInterface* d) {
      EXPECT_EQ(d, &disc);
      inside = true;
      while (!release) std::this_thread::yield();
      return 0;
    });
  });
  ASSERT_TRUE(eventually([&] { return inside.load(); }));
  // The audio thread's status query is not kept waiting by it.
  EXPECT_EQ(sharedDisc(), &disc);
  EXPECT_FALSE(release);

  // A close on the window thread waits for the read; meanwhile calls answer as without a disc.
  std::thread closer([&] {
    changeDisc<int>(ErrorDisplay::logLine, -1, [&] {
      EXPECT_TRUE(release) << "the change ran while a call was in progress";
      openDisc = nullptr;
      changed = true;
      return 0;
    });
  });
  ASSERT_TRUE(eventually([&] { return sharedDisc() == nullptr; }));
  EXPECT_FALSE(changed);
  release = true;
  reader.join();
  closer.join();
  EXPECT_TRUE(changed);
  EXPECT_EQ(sharedDisc(), nullptr);
  openDisc = &disc;
  EXPECT_EQ(sharedDisc(), &disc);
  openDisc = nullptr;
}

TEST(DiscCall, ACallInsideAChangeOnItsOwnThreadRunsAtOnce) {
  CDInterface disc;
  const int nested = changeDisc<int>(ErrorDisplay::logLine, -1, [&] {
    openDisc = &disc;
    // The chooser's message loop dispatches a host window's call: status, then a close.
    const bool sees = sharedDisc() == &disc;
    changeDisc<int>(ErrorDisplay::logLine, -1, [] { return 0; });
    const bool seesAfter = sharedDisc() == &disc;
    openDisc = nullptr;
    return sees && seesAfter ? 1 : 0;
  });
  EXPECT_EQ(nested, 1);
  // Left whole: a call from another thread gets in again.
  openDisc = &disc;
  std::thread other([&] { EXPECT_EQ(sharedDisc(), &disc); });
  other.join();
  openDisc = nullptr;
}

}  // namespace
}  // namespace kestrum
