/*
 * Draws progress and prints messages on standard error, and turns stop signals into a flag.
 * Outside a run a meter draws its own bar; within a run on a terminal it hands its value to the
 * TerminalDialogs that made it, which adds up the values of the meters into one line. The work
 * learns of a signal through a meter's shown(), which turns false. The run's counts, the labels
 * and the map of meters are shared between threads under mutex_.
 */
#include "TerminalDialogs.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <algorithm>
#include <cstdio>

namespace kestrum::cli {

std::atomic<bool> interrupted{false};

namespace {

// A handler may do very little, so it just sets the flag and restores the default action for the
// signal that came; the same signal again then ends the process.
extern "C" void onInterrupt(int signal) {
  interrupted = true;
  std::signal(signal, SIG_DFL);
}

bool onTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace

// Empty on purpose: its address is the key of a meter in running_, so the header needs no
// knowledge of the meter class.
struct TerminalDialogs::MeterState {};

namespace {

// --quiet and --json: no progress is drawn; Ctrl-C still stops the work.
class SilentMeter : public ProgressMeter {
 public:
  void setProgress(float) override {}
  bool shown() const override { return !interrupted; }
};

class TerminalMeter : public ProgressMeter, TerminalDialogs::MeterState {
 public:
  TerminalMeter(std::string label, uint64_t totalBytes, TerminalDialogs* run)
      : label_(std::move(label)),
        totalBytes_(totalBytes),
        terminal_(onTerminal()),
        run_(run),
        started_(std::chrono::steady_clock::now()) {}
  ~TerminalMeter() override {
    // running_ holds a bare pointer to this meter, so it must be taken out before the meter is
    // gone. The TerminalDialogs must therefore outlive its meters.
    if (run_) run_->meterGone(this);
    if (terminal_ && drawn_ && !run_) std::fputc('\n', stderr);
  }

  void setProgress(float value) override {
    // Truncated, not rounded: 0.999 shows 99, and 100 appears only from 1 upwards.
    const int percent = value <= 0 ? 0 : value >= 1 ? 100 : static_cast<int>(value * 100);
    if (run_ && terminal_) {
      run_->meterProgress(this, value);
      return;
    }
    if (terminal_) {
      const auto now = std::chrono::steady_clock::now();
      // A new percentage is drawn at once; an unchanged one waits 250 ms, which still keeps the
      // rate current.
      if (drawn_ && percent == lastPercent_ && now - lastDraw_ < std::chrono::milliseconds(250)) return;
      lastDraw_ = now;
      lastPercent_ = percent;
      drawn_ = true;
      const double seconds = std::chrono::duration<double>(now - started_).count();
      const double megabytes = static_cast<double>(totalBytes_) * value / 1e6;
      char bar[31];
      const int filled = percent * 30 / 100;
      for (int i = 0; i < 30; ++i) bar[i] = i < filled ? '#' : '-';
      bar[30] = '\0';
      std::fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar, percent);
      // The first 0.2 seconds give no rate, as the divisor is too small to mean much. Half of
      // 700,000,000 bytes after 10 seconds shows 35.0 MB/s.
      if (seconds > 0.2) std::fprintf(stderr, "  %6.1f MB/s", megabytes / seconds);
      std::fflush(stderr);
    } else if (!drawn_) {
      // Logs and pipes: one line per file, when its work starts, so that a log shows what
      // was under way; the result line follows on standard output.
      drawn_ = true;
      std::fprintf(stderr, "%s ...\n", label_.c_str());
      std::fflush(stderr);
    }
  }
  bool shown() const override { return !interrupted; }

 private:
  std::string label_;
  uint64_t totalBytes_;
  bool terminal_;
  TerminalDialogs* run_;  // the run whose line this meter's progress is part of, or null
  bool drawn_ = false;
  int lastPercent_ = -1;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace

void catchInterrupts() {
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
#ifdef SIGHUP
  std::signal(SIGHUP, onInterrupt);  // the terminal went away: stop as cleanly as for Ctrl-C
#endif
}

std::unique_ptr<ProgressMeter> TerminalDialogs::progress(const std::string& title, const std::string&) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (quiet_) return std::make_unique<SilentMeter>();
  // Looked up by the calling thread, so setLabel must run on the same thread beforehand. Without
  // it an empty entry is made, and the title is used.
  const Label& label = labels_[std::this_thread::get_id()];
  return std::make_unique<TerminalMeter>(label.text.empty() ? title : label.text, label.totalBytes,
                                         inRun() ? this : nullptr);
}

void TerminalDialogs::setLabel(const std::string& label, uint64_t totalBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  labels_[std::this_thread::get_id()] = Label{label, totalBytes};
}

void TerminalDialogs::beginRun(size_t discs) {
  std::lock_guard<std::mutex> lock(mutex_);
  runDiscs_ = discs;
  runDone_ = 0;
  runDrawn_ = false;
  runPercent_ = -1;
}

void TerminalDialogs::discDone() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++runDone_;
  drawRun();
}

void TerminalDialogs::endRun() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Ends the line while the run still counts as open; with runDiscs_ at 0, drawRun draws nothing
  // more.
  if (runDrawn_) std::fputc('\n', stderr);
  runDiscs_ = 0;
  running_.clear();
}

void TerminalDialogs::meterProgress(MeterState* meter, float value) {
  std::lock_guard<std::mutex> lock(mutex_);
  running_[meter] = value;
  drawRun();
}

void TerminalDialogs::meterGone(MeterState* meter) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Harmless for a meter that never reported or that endRun has already dropped.
  running_.erase(meter);
}

// The caller must hold mutex_, which cannot be locked twice by one thread.
void TerminalDialogs::drawRun() {
  if (quiet_ || !onTerminal() || runDiscs_ == 0) return;
  float share = static_cast<float>(runDone_);
  for (const auto& [meter, value] : running_) share += value;
  // With 10 discs, 3 done and two meters at 0.5 and 0.25, the share is 3.75 and the line shows 37
  // percent.
  const int percent = std::min(100, static_cast<int>(share * 100 / static_cast<float>(runDiscs_)));
  if (runDrawn_ && percent == runPercent_) return;
  runDrawn_ = true;
  runPercent_ = percent;
  char bar[31];
  const int filled = percent * 30 / 100;
  for (int i = 0; i < 30; ++i) bar[i] = i < filled ? '#' : '-';
  bar[30] = '\0';
  // The cursor goes back to the line's start: a disc's result line then takes the line's place.
  std::fprintf(stderr, "\r%zu of %zu discs, %zu under way [%s] %3d%%\r", runDone_, runDiscs_.load(),
               running_.size(), bar, percent);
  std::fflush(stderr);
}

void TerminalDialogs::show(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!verbose_) return;
  std::string line;
  // Line breaks become spaces so that each message stays one line of the log.
  for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::fprintf(stderr, "KestrumCDR: %s\n", line.c_str());
}

}  // namespace kestrum::cli
