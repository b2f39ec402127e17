// The configuration window built in-process without showing it: its widget table, the
// initial states read from the settings, and the actions driven through the widgets'
// callbacks with the headless dialogs answering.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Radio_Round_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Value_Slider.H>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "formats/openImage.h"
#include "platform/Dialogs.h"
#include "platform/SettingsBackend.h"
#include "Process.h"
#include "support/HeadlessScope.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"
#include "platform/Settings.h"
#include "platform/ToolActions.h"
#include "ui/fltk/ConfigurationWindow.h"

// Last: the X11 headers define names (None, Status, ...) that the others use.
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "support/ConfigurationWindowLayout.h"

namespace kestrum::test {
namespace {


// Child indexes of the widgets the tests use.
enum Widget {
  // Indexes count from 0 as in Fl_Group::child(), one less than the widget numbers in the failure
  // messages. A widget added or moved in the window shifts them.
  kRepeatAll = 1, kRepeatOne = 2, kPlayOne = 3, kVolume = 4, kChoose = 21, kClear = 22, kOk = 23,
  kSubchannel = 25, kCacheMode = 26, kCacheSize = 27, kAutorunLabel = 29
};

std::string settingsFile() { return defaultSettingsPath(); }

// Settings, tool actions and headless dialogs are shared by the whole process, so each test begins
// by clearing them. gtest makes a new fixture object for each test, which gives each its own
// dialog.
class ConfigurationWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::reset();  // no key stored by an earlier test
    // Several tests take the file's absence as proof that nothing was saved, so one left by an
    // earlier test has to go.
    std::remove(settingsFile().c_str());
    cleanDialogs();
    toolActions() = ToolActions{};
  }
  // Tests install lambdas that capture their local variables by reference. Those variables are
  // gone once the test body ends, so the lambdas are dropped here.
  void TearDown() override { toolActions() = ToolActions{}; }

  // Puts the values straight into memory without the settings file. That way a file found later
  // can only come from a callback that saved.
  void build(const std::map<std::string, std::string>& values) {
    Settings::values = values;
    buildConfigurationWindow(dialog);
  }
  Fl_Widget* at(int index) { return dialog.window->child(index); }
  // The cast is unchecked, so the index must be that of a button; the same holds for the slider
  // helpers.
  int on(int index) { return static_cast<Fl_Button*>(at(index))->value(); }
  double sliderValue(int index) { return static_cast<Fl_Value_Slider*>(at(index))->value(); }
  // A widget's label may be null, which a std::string cannot be built from.
  std::string label(int index) { return at(index)->label() ? at(index)->label() : ""; }
  // Runs the callback alone and leaves the widget's value as it is, unlike a real click.
  void press(int index) { at(index)->do_callback(); }
  // Flips the value before the callback runs, the order a click on a check button follows.
  void toggle(int index) {
    auto* b = static_cast<Fl_Button*>(at(index));
    b->value(!b->value());
    b->do_callback();
  }
  // Setting the value from code neither clamps it nor rounds it to the step, so a test can pass
  // 33.5 to a slider whose step is 1.
  void slide(int index, double value) {
    static_cast<Fl_Value_Slider*>(at(index))->value(value);
    at(index)->do_callback();
  }
  // Reads the file through a backend of its own, so the result is what reached the disk and not
  // what Settings holds in memory.
  std::map<std::string, std::string> saved() {
    std::map<std::string, std::string> values;
    FileSettingsBackend(settingsFile()).read(values);
    return values;
  }

  ConfigurationDialog dialog;
};

TEST_F(ConfigurationWindowTest, WindowHoldsTheThirtyWidgetsAsTabled) {
  build({});
  Fl_Double_Window* w = dialog.window;
  EXPECT_STREQ(w->label(), "cdrKestrum Configuration");
  EXPECT_EQ(w->w(), 740);
  EXPECT_EQ(w->h(), 350);
  EXPECT_EQ(w->resizable(), nullptr);
  // Fatal on a mismatch, because the loop below indexes 30 children and 30 table rows.
  ASSERT_EQ(w->children(), 30);
  for (int i = 0; i < 30; ++i) {
    const Row& row = kTable[i];
    Fl_Widget* widget = w->child(i);
    SCOPED_TRACE("widget " + std::to_string(i + 1));
    // A row with null text stands for the label that shows the chosen image: its text comes from
    // the settings, and it alone has a sunken box.
    EXPECT_EQ(label(i), row.text ? row.text : "no image selected");
    EXPECT_EQ(widget->x(), row.x);
    EXPECT_EQ(widget->y(), row.y);
    EXPECT_EQ(widget->w(), row.w);
    EXPECT_EQ(widget->h(), row.h);
    switch (row.kind) {
      case Label:
        EXPECT_NE(dynamic_cast<Fl_Box*>(widget), nullptr);
        EXPECT_EQ(widget->box(), row.text ? FL_NO_BOX : FL_DOWN_BOX);
        EXPECT_EQ(widget->align(), FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
        break;
      case Radio:
        // Fatal, since the static_cast below relies on the type being right.
        ASSERT_NE(dynamic_cast<Fl_Radio_Round_Button*>(widget), nullptr);
        EXPECT_EQ(widget->type(), FL_RADIO_BUTTON);
        EXPECT_EQ(static_cast<Fl_Button*>(widget)->down_box(), FL_ROUND_DOWN_BOX);
        EXPECT_EQ(widget->align(), FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
        break;
      case Slider: {
        auto* slider = dynamic_cast<Fl_Value_Slider*>(widget);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->type(), FL_HOR_NICE_SLIDER);
        EXPECT_EQ(slider->align(), FL_ALIGN_BOTTOM);
        EXPECT_EQ(slider->minimum(), 0);
        // There are two sliders: the volume goes from 0 to 100 in steps of 1, the cache size from
        // 0 to 768 in steps of 32.
        EXPECT_EQ(slider->maximum(), i == kVolume ? 100 : 768);
        EXPECT_EQ(slider->step(), i == kVolume ? 1 : 32);
        break;
      }
      case Button:
        // Compares the exact type. Return and check buttons derive from Fl_Button, so a
        // dynamic_cast would accept them here as well.
        EXPECT_EQ(typeid(*widget), typeid(Fl_Button));
        break;
      case Return:
        EXPECT_NE(dynamic_cast<Fl_Return_Button*>(widget), nullptr);
        break;
      case Check:
        EXPECT_NE(dynamic_cast<Fl_Check_Button*>(widget), nullptr);
        break;
    }
  }
  // The callbacks use these pointers, so they have to be the very widgets in the window.
  EXPECT_EQ(dialog.repeatAllButton, at(kRepeatAll));
  EXPECT_EQ(dialog.playOneButton, at(kPlayOne));
  EXPECT_EQ(dialog.autorunLabel, at(kAutorunLabel));
}

TEST_F(ConfigurationWindowTest, InitialStatesComeFromTheSettingsAndNothingIsSaved) {
  const struct {
    // Names are matched with their case: "RepeatOne" falls back to repeat all, and "NEW" leaves
    // the cache mode box unticked.
    std::map<std::string, std::string> values;
    int repeatAll, repeatOne, playOne;
    // Numbers are read up to the first character that does not fit, so "12.5 percent" gives 12.5,
    // while "loud" falls back to 100. Volumes are held between 0 and 100: 150 shows 100 and -20
    // shows 0. The cache size is stored in units of 445: "1000" shows 2, "445x" shows 1 and
    // "341760" shows 768.
    double volume, cacheSize;
    // A stored "0" for "subenable" still ticks the box; only an empty value turns it off.
    int subchannel, cacheMode;
    const char* autorun;
  } cases[] = {
      // Empty settings show what the plug-in does with them: full volume, repeat all,
      // subchannel data served (a "subenable" never stored).
      {{}, 1, 0, 0, 100, 0, 1, 0, "no image selected"},
      {{{"repeat", "repeatAll"}, {"volume", "75"}, {"cachesize", "1000"}}, 1, 0, 0, 75, 2, 1, 0, "no image selected"},
      {{{"repeat", "RepeatOne"}, {"volume", "12.5 percent"}, {"cachesize", "341760"}},
       1, 0, 0, 12.5, 768, 1, 0, "no image selected"},
      {{{"repeat", "playOne"}, {"volume", "loud"}, {"cachesize", "445x"}, {"subenable", "0"}, {"cachemode", "new"}},
       0, 0, 1, 100, 1, 1, 1, "no image selected"},
      {{{"repeat", "repeatOne"}, {"volume", "150"}, {"cachesize", "none"}, {"cachemode", "NEW"},
        {"autorun", "/games/a b.cue"}},
       0, 1, 0, 100, 0, 1, 0, "/games/a b.cue"},
      {{{"repeat", ""}, {"volume", "-20"}}, 1, 0, 0, 0, 0, 1, 0, "no image selected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.values));
    // Each case builds a window of its own, so no widget state carries over. The fixture's helpers
    // read its own dialog, hence the two local lambdas.
    ConfigurationDialog fresh;
    Settings::values = c.values;
    buildConfigurationWindow(fresh);
    auto value = [&](int i) { return static_cast<Fl_Button*>(fresh.window->child(i))->value(); };
    auto slider = [&](int i) { return static_cast<Fl_Value_Slider*>(fresh.window->child(i))->value(); };
    EXPECT_EQ(value(kRepeatAll), c.repeatAll);
    EXPECT_EQ(value(kRepeatOne), c.repeatOne);
    EXPECT_EQ(value(kPlayOne), c.playOne);
    EXPECT_EQ(slider(kVolume), c.volume);
    EXPECT_EQ(slider(kCacheSize), c.cacheSize);
    EXPECT_EQ(value(kSubchannel), c.subchannel);
    EXPECT_EQ(value(kCacheMode), c.cacheMode);
    EXPECT_STREQ(fresh.window->child(kAutorunLabel)->label(), c.autorun);
    EXPECT_FALSE(fileExists(settingsFile())) << "building the window saved the settings";
  }
}

// "Read subchannel data" is ticked unless "subenable" was stored empty; unticking stores it so.
TEST_F(ConfigurationWindowTest, SubchannelBoxIsTickedUnlessStoredOff) {
  const struct {
    const char* file;  // the settings file; null for none
    int ticked;
  } cases[] = {{nullptr, 1}, {"", 1}, {"volume=50\n", 1}, {"subenable=\n", 0}, {"subenable=1\n", 1}, {"subenable=0\n", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no settings file");
    // Memory and file are both cleared for every row, because the unticking below saves a file
    // that the next row would otherwise load.
    Settings::reset();
    std::remove(settingsFile().c_str());
    // Written as raw text and then loaded, so the row passes through the real parser and tells
    // "subenable=" from a missing key.
    if (c.file) writeFile(settingsFile(), std::vector<uint8_t>(c.file, c.file + std::strlen(c.file)));
    Settings::load();
    EXPECT_EQ(Settings::subchannelEnabled(), c.ticked == 1);
    ConfigurationDialog fresh;
    buildConfigurationWindow(fresh);
    auto* box = static_cast<Fl_Button*>(fresh.window->child(kSubchannel));
    EXPECT_EQ(box->value(), c.ticked);
    if (c.ticked) {
      // Unticked first and then called back, as a click would do.
      box->value(0);
      box->do_callback();
      EXPECT_EQ(saved()["subenable"], "");
      EXPECT_FALSE(Settings::subchannelEnabled());
      // The next load of the library reads it so.
      Settings::reset();
      // A missing key would load as enabled, so reading "off" here proves that the empty value
      // really was written to the file.
      Settings::load();
      EXPECT_FALSE(Settings::subchannelEnabled());
    }
  }
}

TEST_F(ConfigurationWindowTest, RepeatButtonsSwitchTheOthersOffAndSave) {
  build({{"repeat", "repeatAll"}});
  // A click on a radio button has already switched it on when its callback runs.
  static_cast<Fl_Button*>(at(kPlayOne))->value(1);
  press(kPlayOne);
  EXPECT_EQ(on(kRepeatAll), 0);
  EXPECT_EQ(on(kRepeatOne), 0);
  EXPECT_EQ(on(kPlayOne), 1);
  EXPECT_EQ(saved()["repeat"], "playOne");
  // This time the button is not switched on beforehand, so the callback itself has to set it and
  // release the play-one button.
  press(kRepeatOne);
  EXPECT_EQ(on(kRepeatOne), 1);
  EXPECT_EQ(on(kPlayOne), 0);
  EXPECT_EQ(saved()["repeat"], "repeatOne");
}

TEST_F(ConfigurationWindowTest, SlidersAndCheckButtonsStoreTheirTexts) {
  build({});
  // The rows run in order on one window. The subchannel box starts ticked, so its first toggle
  // stores "" and its second "1"; the cache mode box starts unticked and stores "new", then "old".
  // Cache sizes are multiplied by 445: 32 gives 14240, 64 gives 28480 and 768 gives 341760.
  const struct {
    int widget;
    double value;  // for the sliders; the check buttons toggle
    const char* key;
    const char* text;
  } steps[] = {
      {kVolume, 75, "volume", "75"},      {kVolume, 0, "volume", "0"},
      {kVolume, 33.5, "volume", "33.5"},  {kCacheSize, 32, "cachesize", "14240"},
      {kCacheSize, 64, "cachesize", "28480"}, {kCacheSize, 768, "cachesize", "341760"},
      {kSubchannel, 0, "subenable", ""}, {kSubchannel, 0, "subenable", "1"},
      {kCacheMode, 0, "cachemode", "new"}, {kCacheMode, 0, "cachemode", "old"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.key) + "=" + s.text);
    if (s.widget == kVolume || s.widget == kCacheSize) {
      slide(s.widget, s.value);
    } else {
      toggle(s.widget);
    }
    const auto stored = saved();
    // Makes sure the key exists before at() is used, which would throw, and tells a stored empty
    // text from no entry at all.
    ASSERT_EQ(stored.count(s.key), 1u);
    EXPECT_EQ(stored.at(s.key), s.text);
  }
}

TEST_F(ConfigurationWindowTest, ChooseAsksAgainAfterCancelAndNeverSaves) {
  build({{"autorun", "/old.bin"}, {"lastrun", "/images/last.cue"}});
  // A reference to the shared dialogs: answers queued here are the ones the callbacks receive, and
  // every dialog shown adds a line to the log.
  HeadlessDialogs& d = cleanDialogs();

  // Cancel, "Yes", then a file.
  d.fileAnswers = {std::nullopt, std::string("/images/new.ccd")};
  d.choiceAnswers = {1};
  press(kChoose);
  // Both choosers start from "lastrun", not from the image now set in "autorun", and the second
  // opens just like the first.
  const std::vector<std::string> expected = {
      "chooser: Choose an image to run | " + imageFilePattern() + " | /images/last.cue",
      "choice: You hit cancel or didn't pick a file.\nPick a different file? [No/Yes] -> Yes",
      "chooser: Choose an image to run | " + imageFilePattern() + " | /images/last.cue",
  };
  EXPECT_EQ(d.log, expected);
  EXPECT_EQ(Settings::values["autorun"], "/images/new.ccd");
  EXPECT_EQ(label(kAutorunLabel), "/images/new.ccd");

  // Cancel, "No": unchanged.
  d.log.clear();
  d.fileAnswers = {std::nullopt};
  d.choiceAnswers = {0};
  press(kChoose);
  // One chooser and one question: after "No" the loop ends without asking for a file again.
  EXPECT_EQ(d.log.size(), 2u);
  EXPECT_EQ(Settings::values["autorun"], "/images/new.ccd");

  press(kClear);
  // Clear empties the stored value, and the label goes back to its placeholder text.
  EXPECT_EQ(Settings::values["autorun"], "");
  EXPECT_EQ(label(kAutorunLabel), "no image selected");
  EXPECT_FALSE(fileExists(settingsFile())) << "Choose or Clear saved the settings";

  // With no "lastrun" the chooser gets no start file.
  Settings::values["lastrun"] = "";
  d.log.clear();
  d.fileAnswers = {std::string("/x.bin")};
  press(kChoose);
  EXPECT_EQ(d.log, std::vector<std::string>{"chooser: Choose an image to run | " + imageFilePattern() + " | "});
}

TEST_F(ConfigurationWindowTest, ToolButtonsCallTheirRowsOperation) {
  build({});
  // Child index of each button: its operation and extension.
  const struct {
    int widget;
    const char* call;
  } buttons[] = {
      {6, "compress .ebz"},  {7, "decompress .ebz"},  {9, "compress .elzma"}, {10, "decompress .elzma"},
      {12, "compress .secm"}, {13, "decompress .secm"}, {15, "compress .elzo"}, {16, "decompress .elzo"},
      {18, "compress .ez"},   {19, "decompress .ez"},
  };
  HeadlessDialogs& d = cleanDialogs();
  // SetUp left the tool actions empty, so each of the ten buttons must show the alert and not call
  // an empty std::function.
  for (const auto& b : buttons) press(b.widget);
  EXPECT_EQ(d.log, std::vector<std::string>(10, "alert: The compression tool is not available"));

  // Both lambdas write to this list by reference; the button table above is then run a second time
  // with the actions present.
  std::vector<std::string> calls;
  toolActions().compress = [&](const std::string& ext) { calls.push_back("compress " + ext); };
  toolActions().decompress = [&](const std::string& ext) { calls.push_back("decompress " + ext); };
  d.log.clear();
  for (const auto& b : buttons) {
    // Emptied before each press, so a button that calls two operations, or none, fails on its own
    // row.
    calls.clear();
    press(b.widget);
    EXPECT_EQ(calls, std::vector<std::string>{b.call});
  }
  // With the actions installed, no button may still show the "not available" alert.
  EXPECT_TRUE(d.log.empty());
}

TEST_F(ConfigurationWindowTest, ToolErrorsEndTheRunNotTheWindow) {
  build({});
  HeadlessDialogs& d = cleanDialogs();
  // Two kinds of failure: throwError reports through the dialogs with its site, while a plain
  // exception carries only its text.
  toolActions().compress = [](const std::string&) { throwError(ErrorSite{"ImageFile", 7}, "Cannot open file: /x.bin"); };
  toolActions().decompress = [](const std::string&) { throw std::runtime_error("disk full"); };
  // Child 6 compresses and 7 decompresses. An exception leaving a callback would unwind through
  // FLTK's event loop and take the host program with it, so the window has to catch both.
  EXPECT_NO_THROW(press(6));
  EXPECT_NO_THROW(press(7));
  // The tool's own report, shown once; the other error is shown by the window.
  ASSERT_EQ(d.log.size(), 2u);
  EXPECT_EQ(d.log[0], "message: Cannot open file: /x.bin\nOn line: 7\nIn file: ImageFile\n");
  EXPECT_EQ(d.log[1], "alert: disk full");
}

}  // namespace
}  // namespace kestrum::test

namespace kestrum::test {
namespace {

struct TextBox {
  std::string text;
  int x, y, w, h;
  bool outside;  // drawn outside its widget (the sliders' captions)
};

// The comparisons are strict, so rectangles that only touch do not overlap: one from 0 to 10 and
// one starting at 10 are apart.
bool overlap(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh) {
  return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

// Where the toolkit draws the label of widget, measured with the display's fonts.
TextBox textBoxOf(Fl_Widget* widget) {
  // fl_measure works with the current font, so the widget's own has to be selected first. That
  // needs an open display.
  fl_font(widget->labelfont(), widget->labelsize());
  const bool wraps = (widget->align() & FL_ALIGN_WRAP) != 0;
  int x = widget->x(), w = widget->w();
  if (dynamic_cast<Fl_Light_Button*>(widget)) {  // the round or check mark comes first
    // The mark is as wide as the label size plus a margin on both sides. A label size of 14 and a
    // box inset of 0 give 14 + 2 * (0 + 2) = 18 pixels taken from the left.
    const int mark = widget->labelsize() + 2 * (Fl::box_dx(widget->box()) + 2);
    x += mark;
    w -= mark;
  }
  // On entry a non-zero width tells fl_measure where to wrap and 0 means no wrapping; on return tw
  // and th hold the measured size.
  int tw = wraps ? w - kLabelInset : 0, th = 0;
  fl_measure(widget->label(), tw, th, 0);
  // An exact comparison: a slider's alignment is FL_ALIGN_BOTTOM alone, without the inside flag,
  // so its caption is centred just below the widget.
  if (widget->align() == FL_ALIGN_BOTTOM) {
    return {widget->label(), widget->x() + (widget->w() - tw) / 2, widget->y() + widget->h(), tw, th, true};
  }
  const int top = widget->y() + (widget->h() - th) / 2;
  // Left-aligned text starts half the inset from the edge, or from the mark; the remaining labels,
  // those of the buttons, are centred.
  if (widget->align() & FL_ALIGN_LEFT) return {widget->label(), x + kLabelInset / 2, top, tw, th, false};
  return {widget->label(), x + (w - tw) / 2, top, tw, th, false};
}

// On a display of its own, with the fonts the window really gets there: every label fits
// inside its widget, and no text runs into another text or another widget.
TEST_F(ConfigurationWindowTest, EveryLabelFitsAndNoTextOverlaps) {
  // Declared first so that it lasts until the window is hidden and the connection closed at the
  // end of the test.
  VirtualDisplay display;
  if (!display.started()) {
    // Only a machine without Xvfb skips the test. If Xvfb is there but does not start, that is a
    // failure, so the check cannot vanish unnoticed.
    if (!onPath("Xvfb")) GTEST_SKIP() << display.whyNot();
    FAIL() << display.whyNot();
  }
  ::setenv("DISPLAY", display.name().c_str(), 1);
  // FLTK reads DISPLAY when it opens the connection, so the variable has to be set before this
  // call and the window built after it.
  fl_open_display();
  // A long path with spaces makes the image label wrap, which tests its height as well as its
  // width.
  build({{"autorun", "/home/player/games/Example Game (Europe)/Example Game (Europe).cue"}});
  std::vector<TextBox> boxes;
  for (int i = 0; i < dialog.window->children(); ++i) {
    Fl_Widget* widget = at(i);
    if (!widget->label() || !*widget->label()) continue;
    const TextBox box = textBoxOf(widget);
    SCOPED_TRACE(box.text + " at size " + std::to_string(widget->labelsize()));
    if (!box.outside) {
      EXPECT_GE(box.x, widget->x());
      EXPECT_LE(box.x + box.w, widget->x() + widget->w()) << "too wide for its place";
      EXPECT_GE(box.y, widget->y()) << "too tall for its place";
      EXPECT_LE(box.y + box.h, widget->y() + widget->h()) << "too tall for its place";
    } else {
      // A caption outside its widget could run into any neighbour, so it is tested against all of
      // them. Text inside its widget is held there by the bounds above.
      for (int j = 0; j < dialog.window->children(); ++j) {
        Fl_Widget* other = at(j);
        if (other == widget) continue;
        EXPECT_FALSE(overlap(box.x, box.y, box.w, box.h, other->x(), other->y(), other->w(), other->h()))
            << "runs into widget " << j + 1;
      }
    }
    // Comparing with the earlier boxes alone still covers each pair of texts once.
    for (const auto& earlier : boxes) {
      EXPECT_FALSE(overlap(box.x, box.y, box.w, box.h, earlier.x, earlier.y, earlier.w, earlier.h))
          << "overlaps \"" << earlier.text << "\"";
    }
    boxes.push_back(box);
  }
  // All 30 widgets must have been measured; one skipped above for an empty label would show up
  // here.
  EXPECT_EQ(boxes.size(), 30u);
  // The window goes first and the connection after it, while the virtual display is still in
  // scope.
  dialog.window->hide();
  fl_close_display();
}

}  // namespace
}  // namespace kestrum::test
