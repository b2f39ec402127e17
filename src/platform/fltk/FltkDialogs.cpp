#include "platform/fltk/FltkDialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Progress.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <chrono>
#include <cstdio>

#include "platform/HeadlessDialogs.h"
#include "platform/TextWrap.h"
#include "platform/WindowedDialogs.h"
#include "platform/fltk/FltkDiscWindow.h"
#include "platform/fltk/FltkFileChooser.h"
#include "platform/fltk/WidgetScheme.h"

namespace kestrum {

bool fltkDisplayReady() {
  if (!fl_display) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    fl_open_display(display);
  }
  applyWidgetScheme();
  return true;
}

void flushDisplay() {
  if (fl_display) XSync(fl_display, False);
}

void releaseDisplay() {
  if (!fl_display) return;
  // Every hide takes the window off the toolkit's list; the bound only guards the loop.
  for (int i = 0; i < 1000 && Fl::first_window(); ++i) Fl::first_window()->hide();
  flushDisplay();
}

namespace {

// Title of the message, alert and question boxes.
const char* const kBoxTitle = "KestrumCDR";

// The text as the box shows it: lines no wider than fit a screen 800 pixels wide, measured in
// the boxes' font (a long path would make the box wider than the screen, its button off it).
std::string boxText(const std::string& text) {
  return wrapText(text, kMessageTextRoom, [](const std::string& line) {
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    return static_cast<int>(fl_width(line.c_str()));
  });
}

std::string clockText(double seconds) {
  const long total = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

class FltkProgressMeter : public ProgressMeter {
 public:
  FltkProgressMeter(const std::string& title, const std::string& text) : title_(title), text_(text) {
    window_ = new Fl_Double_Window(420, 140, title_.c_str());
    auto* label = new Fl_Box(10, 10, 400, 25, text_.c_str());
    label->box(FL_NO_BOX);
    label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    bar_ = new Fl_Progress(10, 40, 400, 25);
    bar_->minimum(0);
    bar_->maximum(1);
    bar_->selection_color(fl_rgb_color(110, 160, 225));
    times_ = new Fl_Box(10, 70, 400, 25);
    times_->box(FL_NO_BOX);
    times_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    auto* cancel = new Fl_Button(310, 105, 100, 25, "Cancel");
    cancel->callback([](Fl_Widget*, void* window) { static_cast<Fl_Window*>(window)->hide(); }, window_);
    window_->end();
    window_->set_modal();
    started_ = lastEvents_ = std::chrono::steady_clock::now();
    showProgress(0);
    refreshTimes();
    window_->show();
    Fl::add_timeout(1.0, tick, this);
    Fl::check();
  }

  ~FltkProgressMeter() override {
    Fl::remove_timeout(tick, this);
    window_->hide();
    delete window_;
    flushDisplay();
  }

  FltkProgressMeter(const FltkProgressMeter&) = delete;
  FltkProgressMeter& operator=(const FltkProgressMeter&) = delete;

  // The bar moves at once; the window is given its events (a click on Cancel, the clock's
  // tick) when the whole percentage changes, and at least once a second on a slow run, so
  // that a fast loop is not slowed by them and a slow one does not look frozen.
  void setProgress(float value) override {
    if (value < 0) value = 0;
    if (value > 1) value = 1;
    if (firstValue_ < 0) firstValue_ = value;
    value_ = value;
    const auto now = std::chrono::steady_clock::now();
    if (static_cast<int>(value * 100) == percent_ && now - lastEvents_ < std::chrono::seconds(1)) {
      bar_->value(value);
      return;
    }
    showProgress(value);
    lastEvents_ = now;
    Fl::check();
  }

  bool shown() const override { return window_->shown() != 0; }

 private:
  static void tick(void* self) {
    static_cast<FltkProgressMeter*>(self)->refreshTimes();
    Fl::repeat_timeout(1.0, tick, self);
  }

  void showProgress(float value) {
    percent_ = static_cast<int>(value * 100);
    bar_->value(value);
    bar_->copy_label((std::to_string(percent_) + "%").c_str());
  }

  // The remaining time is estimated from the rate since the first value set, which need not be 0.
  void refreshTimes() {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::string remaining = "--:--:--";
    const double done = value_ - firstValue_;
    if (firstValue_ >= 0 && done > 0 && elapsed > 0) remaining = clockText((1 - value_) * elapsed / done);
    times_->copy_label(("Elapsed: " + clockText(elapsed) + "    Remaining: " + remaining).c_str());
  }

  std::string title_;
  std::string text_;
  Fl_Double_Window* window_ = nullptr;
  Fl_Progress* bar_ = nullptr;
  Fl_Box* times_ = nullptr;
  int percent_ = -1;
  float value_ = 0;
  float firstValue_ = -1;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastEvents_;
};

class FltkDialogs : public Dialogs {
 public:
  FltkDialogs() { fallback_.quiet = false; }

  void message(const std::string& text) override {
    if (!fltkDisplayReady()) return fallback_.message(text);
    fl_message_title(kBoxTitle);
    fl_message("%s", boxText(text).c_str());  // information icon, one "Close" button
    flushDisplay();
  }

  void alert(const std::string& text) override {
    if (!fltkDisplayReady()) return fallback_.alert(text);
    fl_message_title(kBoxTitle);
    fl_alert("%s", boxText(text).c_str());
    flushDisplay();
  }

  int choice(const std::string& question, const std::string& button0, const std::string& button1) override {
    if (!fltkDisplayReady()) return fallback_.choice(question, button0, button1);
    fl_message_title(kBoxTitle);
    // Escape and the window's close button answer button0; Enter answers button1.
    const int answer = fl_choice("%s", button0.c_str(), button1.c_str(), nullptr, boxText(question).c_str());
    flushDisplay();
    return answer == 1 ? 1 : 0;
  }

  std::optional<std::string> chooseFile(const std::string& title, const std::string& pattern,
                                        const std::string& startFile) override {
    if (!fltkDisplayReady()) return fallback_.chooseFile(title, pattern, startFile);
    std::optional<std::string> picked = runFltkFileChooser(title, pattern, startFile, lastFolder_);
    flushDisplay();
    return picked;
  }

  DiscChoice chooseDisc(const std::string& title, const std::vector<std::string>& discLabels,
                        std::size_t current) override {
    if (!fltkDisplayReady()) return fallback_.chooseDisc(title, discLabels, current);
    const DiscChoice choice = runFltkDiscWindow(title, discLabels, current);
    flushDisplay();
    return choice;
  }

  std::unique_ptr<ProgressMeter> progress(const std::string& title, const std::string& text) override {
    if (!fltkDisplayReady()) return fallback_.progress(title, text);
    return std::make_unique<FltkProgressMeter>(title, text);
  }

  bool interactive() const override { return fltkDisplayReady(); }

 private:
  HeadlessDialogs fallback_;
  std::string lastFolder_;  // of the last file chosen; where a chooser with no start file opens
};

}  // namespace

std::unique_ptr<Dialogs> makeFltkDialogs() { return std::make_unique<FltkDialogs>(); }
std::unique_ptr<Dialogs> makeWindowedDialogs() { return makeFltkDialogs(); }

}  // namespace kestrum
