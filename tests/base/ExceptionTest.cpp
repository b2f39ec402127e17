/*
 * Checks the path of an error from throwError, which only throws, to callGuarded, which catches
 * it, reports it once in the way its ErrorDisplay asks for, and returns the fallback value it was
 * given. Message boxes are read from the headless dialog log and log lines from captured stderr.
 * The tests that read the log call cleanDialogs first, since they check its exact size.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "base/Exception.h"
#include "platform/ErrorDisplay.h"
#include "support/HeadlessScope.h"

namespace kestrum::test {
namespace {

TEST(Exception, TextListsMessagesLineAndFile) {
  Exception e("A");
  e.addMessage("B");
  e.line = 7;
  e.file = "X";
  EXPECT_EQ(e.getText(), "A\nB\nOn line: 7\nIn file: X\n");
}

TEST(Exception, RaisingThrowsTheSiteAndTextsAndShowsNothing) {
  auto& shown = cleanDialogs();
  try {
    throwError(ErrorSite{"FileInterface", 42}, "Something broke", "detail");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.line, 42u);
    EXPECT_EQ(e.file, "FileInterface");
    EXPECT_EQ(e.getText(), "Something broke\ndetail\nOn line: 42\nIn file: FileInterface\n");
  }
  EXPECT_TRUE(shown.log.empty());
}

TEST(Exception, GuardShowsTheTextOnceInAMessageBox) {
  auto& shown = cleanDialogs();
  // The lambda only throws, so its return type is spelled out; deduced, it would be void and there
  // would be no int to hand back.
  const int result = callGuarded(ErrorDisplay::messageBox, -1, [] () -> int {
    throwError(ErrorSite{"FileInterface", 42}, "Something broke", "detail");
  });
  EXPECT_EQ(result, -1);
  ASSERT_EQ(shown.log.size(), 1u);
  EXPECT_EQ(shown.log[0], "message: Something broke\ndetail\nOn line: 42\nIn file: FileInterface\n");
}

TEST(Exception, LoggedGuardWritesOneLineAndOpensNoBox) {
  auto& shown = cleanDialogs();
  // Capture has to start before the guard runs, and reading the captured text ends it, so the
  // second case below starts a capture of its own.
  testing::internal::CaptureStderr();
  const int result = callGuarded(ErrorDisplay::logLine, -1, [] () -> int { throwError(site::seekPastEndOfDisc, "Seek past end of disc"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "KestrumCDR: Seek past end of disc (FileInterface, line 468)\n");
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(shown.log.empty());
  // A message with a line break of its own still makes one line.
  testing::internal::CaptureStderr();
  callGuarded(ErrorDisplay::logLine, 0, [] () -> int { throwError(site::trackOutOfBounds, "Track number out of bounds3\n"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "KestrumCDR: Track number out of bounds3 (CDInterface, line 162)\n");
}

// An error raised on a worker thread travels with the result to the thread that waits for
// it, and is shown there once, by the guard of the host's call.
TEST(Exception, WorkerThreadErrorReachesTheCallersGuard) {
  auto& shown = cleanDialogs();
  const auto caller = std::this_thread::get_id();
  std::thread::id raisedOn;
  testing::internal::CaptureStderr();
  const int result = callGuarded(ErrorDisplay::logLine, -1, [&] {
    // launch::async forces a thread of its own; a deferred task would run inside get() on the
    // caller, and the thread ids would match.
    auto work = std::async(std::launch::async, [&]() -> int {
      raisedOn = std::this_thread::get_id();
      throwError(site::ebzDecompress, "BZDecompress error");
    });
    // get() rethrows the worker's exception here, inside the guard. It also waits for the worker,
    // so raisedOn can be read afterwards without a lock.
    return work.get();
  });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "KestrumCDR: BZDecompress error (FileInterface, line 554)\n");
  EXPECT_EQ(result, -1);
  EXPECT_NE(raisedOn, caller);
  EXPECT_TRUE(shown.log.empty());
}

}  // namespace
}  // namespace kestrum::test
