// The regular-file seam: a failed read reports its reason to the caller alone, so that
// threads reading one file at once (the host's reader and a decode-ahead worker) never share
// a message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/RegularFile.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

TEST(RegularFile, ThreadsFailingReadsOfOneFileAtOnceEachGetTheReason) {
  // Never opened: every read fails with the system's reason, on any thread.
  const RegularFile closed;
  // Four threads may add to this at once, so it has to be atomic.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      uint8_t byte = 0;
      for (int i = 0; i < 2000; ++i) {
        // A fresh string for each read, so that a reason left by an earlier one cannot pass for
        // this one's.
        std::string error;
        if (closed.readAt(0, &byte, 1, &error) != -1 || error != "Bad file descriptor") ++wrong;
      }
    });
  }
  // The threads use closed and wrong by reference, so they must end before the count is read and
  // before either goes away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(closed.error(), "") << "a read leaves the open's reason alone";
}

TEST(RegularFile, ReadsByPositionAndStopsAtTheEnd) {
  TempDir dir;
  writeFile(dir.file("f"), "0123456789");
  RegularFile file;
  ASSERT_TRUE(file.open(dir.file("f")));
  char out[8] = {};
  // Only bytes 6 to 9 are left of the 8 asked for, so the read gives 4 and is no error.
  EXPECT_EQ(file.readAt(6, out, sizeof out), 4);
  EXPECT_EQ(std::string(out, 4), "6789");
  // A start past the end gives 0, not the -1 of a failed read.
  EXPECT_EQ(file.readAt(20, out, sizeof out), 0);
}

TEST(RegularFile, InjectedFaultFailsReadsOfThatFileReachingItsOffsetUntilCleared) {
  TempDir dir;
  writeFile(dir.file("f"), "0123456789");
  writeFile(dir.file("g"), "abcdefghij");
  RegularFile f, g;
  ASSERT_TRUE(f.open(dir.file("f")));
  ASSERT_TRUE(g.open(dir.file("g")));
  // The fault is tied to the path and a byte offset, and it reaches a file that is already open.
  injectReadFault(dir.file("f"), 6, EIO);
  char out[4] = {};
  std::string error;
  EXPECT_EQ(f.readAt(2, out, 4, &error), 4) << "ends at byte 6, before the fault";
  // Bytes 3 to 6 include the fault's first byte, so the whole read fails; the three good bytes
  // before it are not reported as a short read.
  EXPECT_EQ(f.readAt(3, out, 4, &error), -1);
  EXPECT_EQ(error, "Input/output error");
  EXPECT_EQ(g.readAt(3, out, 4), 4) << "another file";
  clearReadFault();
  EXPECT_EQ(f.readAt(3, out, 4), 4);
  EXPECT_EQ(std::string(out, 4), "3456");
}

TEST(RegularFile, SizeNowFollowsTheFileAfterOpening) {
  TempDir dir;
  writeFile(dir.file("f"), "0123456789");
  RegularFile file;
  ASSERT_TRUE(file.open(dir.file("f")));
  // Cut by path behind the open file's back, so only a new question to the system can tell that 4
  // bytes are left.
  ASSERT_EQ(::truncate(dir.file("f").c_str(), 4), 0);
  uint64_t now = 0;
  ASSERT_TRUE(file.sizeNow(now));
  EXPECT_EQ(now, 4u);
  EXPECT_EQ(file.size(), 10u) << "the size when opened";
}
