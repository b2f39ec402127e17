/*
 * Exercises the dialogs used without a person present: answers come from scripted lists, and
 * messages become single lines on standard error.
 */
#include <gtest/gtest.h>

#include "platform/HeadlessDialogs.h"
#include "support/HeadlessScope.h"

using namespace kestrum;

TEST(HeadlessDialogs, LogOneLineAndAnswerAsScripted) {
  auto& d = test::cleanDialogs();
  EXPECT_FALSE(d.interactive());
  EXPECT_EQ(d.choice("Pick?", "No", "Yes"), 0);  // the first button by default
  d.choiceAnswers = {1};
  EXPECT_EQ(d.choice("Pick?", "No", "Yes"), 1);
  // With no scripted file the result is an empty optional, so value() below needs fileAnswers
  // filled first.
  EXPECT_FALSE(d.chooseFile("Choose", "Common image files (*.{cue})", "").has_value());
  d.fileAnswers = {std::string("/a.cue")};
  EXPECT_EQ(d.chooseFile("Choose", "Common image files (*.{cue})", "").value(), "/a.cue");

  // Updates are counted: the first leaves the meter shown, the second cancels it.
  d.cancelProgressAfter = 2;
  auto meter = d.progress("Compressing...", "Performing operation...");
  meter->setProgress(0.1f);
  EXPECT_TRUE(meter->shown());
  meter->setProgress(0.2f);
  EXPECT_FALSE(meter->shown());
}

TEST(HeadlessDialogs, MessagesGoToStandardErrorAsOneLine) {
  auto& d = test::cleanDialogs();
  d.quiet = false;
  testing::internal::CaptureStderr();
  d.message("Seek past end of disc\nOn line: 468\nIn file: FileInterface\n");
  const std::string err = testing::internal::GetCapturedStderr();
  d.quiet = true;
  // Inner line breaks become " | "; the final one just ends the line.
  EXPECT_EQ(err, "KestrumCDR: Seek past end of disc | On line: 468 | In file: FileInterface\n");
}
