#include "platform/fltk/FltkDialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <chrono>
#include <cstdio>

namespace kestrum {

namespace {

class FltkProgressMeter : public ProgressMeter {
 public:
  FltkProgressMeter(const std::string& title, const std::string& text)
      : title_(title), text_(text), window_(400, 130, title_.c_str()) {
    label_ = new Fl_Box(10, 10, 380, 25, text_.c_str());
    bar_ = new Fl_Progress(10, 40, 380, 25);
    bar_->minimum(0);
    bar_->maximum(1);
    times_ = new Fl_Box(10, 70, 270, 25);
    auto* cancel = new Fl_Button(290, 95, 100, 25, "Cancel");
    cancel->callback([](Fl_Widget*, void* window) { static_cast<Fl_Window*>(window)->hide(); }, &window_);
    window_.end();
    window_.set_modal();
    started_ = std::chrono::steady_clock::now();
    window_.show();
    Fl::check();
  }

  void setProgress(float value) override {
    const int percent = static_cast<int>(value * 100);
    bar_->value(value);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const double remaining = value > 0 ? elapsed * (1 - value) / value : 0;
    std::snprintf(timeText_, sizeof timeText_, "Elapsed %.0f s, remaining %.0f s", elapsed, remaining);
    times_->label(timeText_);
    Fl::check();
  }

  bool shown() const override { return window_.shown() != 0; }

 private:
  std::string title_;
  std::string text_;
  mutable Fl_Window window_;
  Fl_Box* label_ = nullptr;
  Fl_Progress* bar_ = nullptr;
  Fl_Box* times_ = nullptr;
  char timeText_[64] = "";
  int lastPercent_ = -1;
  std::chrono::steady_clock::time_point started_;
};

class FltkDialogs : public Dialogs {
 public:
  void message(const std::string& text) override { fl_message("%s", text.c_str()); }
  void alert(const std::string& text) override { fl_alert("%s", text.c_str()); }
  int choice(const std::string& question, const std::string& button0, const std::string& button1) override {
    return fl_choice("%s", button0.c_str(), button1.c_str(), nullptr, question.c_str());
  }
  std::optional<std::string> chooseFile(const std::string& title, const std::string& pattern,
                                        const std::string& startFile) override {
    const char* picked = fl_file_chooser(title.c_str(), pattern.c_str(), startFile.empty() ? nullptr : startFile.c_str());
    if (!picked) return std::nullopt;
    return std::string(picked);
  }
  std::unique_ptr<ProgressMeter> progress(const std::string& title, const std::string& text) override {
    return std::make_unique<FltkProgressMeter>(title, text);
  }
  bool interactive() const override { return true; }
};

}  // namespace

std::unique_ptr<Dialogs> makeFltkDialogs() { return std::make_unique<FltkDialogs>(); }

}  // namespace kestrum
