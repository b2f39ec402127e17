// The configuration window with two more formats in the table (support/ExtraFormatRows): the
// program's five columns as they are, then one column a row at its place, the window widened to
// hold them, Compress off for the format this build cannot write.
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Settings.h"
#include "platform/ToolActions.h"
#include "support/ConfigurationWindowLayout.h"
#include "support/ExtraFormatRows.h"
#include "support/HeadlessScope.h"
#include "ui/fltk/ConfigurationWindow.h"

using namespace kestrum;
using namespace kestrum::test;

TEST(ExtraFormatWindow, EachRowHasItsColumnAndTheWindowWidens) {
  Settings::values.clear();
  cleanDialogs();
  ConfigurationDialog dialog;
  buildConfigurationWindow(dialog);
  Fl_Double_Window* w = dialog.window;
  EXPECT_EQ(w->w(), 980);
  ASSERT_EQ(w->children(), 36);
  // The five formats' columns as in the window of five, then the new ones.
  for (int i = 5; i < 20; ++i) {
    SCOPED_TRACE("widget " + std::to_string(i + 1));
    EXPECT_STREQ(w->child(i)->label(), kTable[i].text);
    EXPECT_EQ(w->child(i)->x(), kTable[i].x);
    EXPECT_EQ(w->child(i)->y(), kTable[i].y);
  }
  const struct {
    int widget;
    const char* label;
    int x, y;
    bool active;
  } added[] = {
      {20, "ecm zstd/track:", 740, 150, true}, {21, "Compress", 740, 175, true},  {22, "Decompress", 740, 205, true},
      {23, "ecm zstd/track:", 860, 150, true}, {24, "Compress", 860, 175, false}, {25, "Decompress", 860, 205, true},
  };
  for (const auto& a : added) {
    SCOPED_TRACE("widget " + std::to_string(a.widget + 1));
    Fl_Widget* widget = w->child(a.widget);
    EXPECT_STREQ(widget->label(), a.label);
    EXPECT_EQ(widget->x(), a.x);
    EXPECT_EQ(widget->y(), a.y);
    EXPECT_EQ(widget->active() != 0, a.active);
  }
  // What spans the window spans the wider one: OK and the autorun image.
  EXPECT_STREQ(w->child(29)->label(), "OK");
  EXPECT_EQ(w->child(29)->w(), 980 - 80);
  EXPECT_EQ(w->child(35)->w(), 980 - 40);

  std::vector<std::string> calls;
  toolActions().compress = [&](const std::string& ext) { calls.push_back("compress " + ext); };
  toolActions().decompress = [&](const std::string& ext) { calls.push_back("decompress " + ext); };
  for (int button : {21, 22, 25}) w->child(button)->do_callback();
  EXPECT_EQ(calls, (std::vector<std::string>{"compress .ezstd", "decompress .ezstd", "decompress .ezs"}));
  toolActions() = ToolActions{};
}
