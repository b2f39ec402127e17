#include "TerminalDialogs.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>

namespace kestrum::cli {

std::atomic<bool> interrupted{false};

namespace {

extern "C" void onInterrupt(int signal) {
  interrupted = true;
  std::signal(signal, SIG_DFL);
}

class TerminalMeter : public ProgressMeter {
 public:
  TerminalMeter(std::string label, uint64_t totalBytes, bool silent)
      : label_(std::move(label)),
        totalBytes_(totalBytes),
        silent_(silent),
        terminal_(::isatty(STDERR_FILENO) == 1),
        started_(std::chrono::steady_clock::now()) {}
  ~TerminalMeter() override {
    if (terminal_ && drawn_) std::fputc('\n', stderr);
  }

  void setProgress(float value) override {
    const int percent = value <= 0 ? 0 : value >= 1 ? 100 : static_cast<int>(value * 100);
    if (silent_) return;
    if (terminal_) {
      const auto now = std::chrono::steady_clock::now();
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
  bool silent_;
  bool terminal_;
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
  return std::make_unique<TerminalMeter>(label_.empty() ? title : label_, totalBytes_, quiet_);
}

void TerminalDialogs::setLabel(const std::string& label, uint64_t totalBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  label_ = label;
  totalBytes_ = totalBytes;
}

void TerminalDialogs::show(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!verbose_) return;
  std::string line;
  for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::fprintf(stderr, "KestrumCDR: %s\n", line.c_str());
}

}  // namespace kestrum::cli
