/*
 * Checks that an exception's text lists its messages, then its line and file, and that
 * reportAndThrow makes a report known before it throws: in the dialog log, or as one stderr line
 * while a QuietReports object lives.
 */
#include <gtest/gtest.h>

#include "base/Exception.h"
#include "support/HeadlessScope.h"

TEST(Exception, TextListsMessagesLineAndFile) {
  kestrum::Exception e("A");
  e.addMessage("B");
  e.line = 7;
  e.file = "X";
  EXPECT_EQ(e.getText(), "A\nB\nOn line: 7\nIn file: X\n");
}

TEST(Exception, ReportAndThrowShowsTheTextBeforeThrowing) {
  auto& shown = kestrum::test::cleanDialogs();
  try {
    kestrum::reportAndThrow("Something broke", "detail", "FileInterface", 42);
    FAIL();
  } catch (const kestrum::Exception& e) {
    EXPECT_EQ(e.line, 42u);
    EXPECT_EQ(e.file, "FileInterface");
    // Fatal on a mismatch, because the next line reads entry 0 of the log.
    ASSERT_EQ(shown.log.size(), 1u);
    EXPECT_EQ(shown.log[0], "message: Something broke\ndetail\nOn line: 42\nIn file: FileInterface\n");
  }
}

TEST(Exception, QuietReportsAreThrownWithoutADialog) {
  auto& shown = kestrum::test::cleanDialogs();
  // Capture has to begin before the quiet report writes; GetCapturedStderr ends it, so the report
  // made after the scope is not captured.
  testing::internal::CaptureStderr();
  {
    kestrum::QuietReports quiet;
    EXPECT_THROW(kestrum::reportAndThrow("Seek past end of disc", "FileInterface", 468), kestrum::Exception);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "KestrumCDR: Seek past end of disc (FileInterface, line 468)\n");
  EXPECT_TRUE(shown.log.empty());
  EXPECT_THROW(kestrum::reportAndThrow("x", "F", 1), kestrum::Exception);
  EXPECT_EQ(shown.log.size(), 1u);  // shown again once the scope has ended
}
