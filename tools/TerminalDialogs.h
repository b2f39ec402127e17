#pragma once
// The dialogs of the command line: no questions can be asked, messages are kept for the
// one-line report (and printed as "KestrumCDR: ..." lines when verbose), and a progress
// meter is a bar on a terminal, elsewhere one line naming the file when its work starts.
// Ctrl-C cancels the meter, which makes the drivers stop and remove what they were writing.
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/Dialogs.h"

namespace kestrum::cli {

// Set by SIGINT, SIGTERM and SIGHUP.
extern std::atomic<bool> interrupted;
// Installs the handlers: the first signal asks for a clean stop, a second one kills.
void catchInterrupts();

class TerminalDialogs : public Dialogs {
 public:
  // quiet: no progress at all (--quiet, --json).
  explicit TerminalDialogs(bool verbose, bool quiet = false) : verbose_(verbose), quiet_(quiet) {}
  void message(const std::string& text) override { show(text); }
  void alert(const std::string& text) override { show(text); }
  int choice(const std::string&, const std::string&, const std::string&) override { return 0; }
  std::optional<std::string> chooseFile(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  DiscChoice chooseDisc(const std::string&, const std::vector<std::string>&, std::size_t) override { return {}; }
  std::unique_ptr<ProgressMeter> progress(const std::string& title, const std::string& text) override;
  bool interactive() const override { return false; }

  // What the next progress meters of the calling thread are labelled with, and the size they
  // count (for MB/s).
  void setLabel(const std::string& label, uint64_t totalBytes);

  // A run of several discs at once (--jobs): on a terminal one line for the whole run, the
  // share of the discs done, in place of a bar per disc; elsewhere still one line per disc.
  void beginRun(size_t discs);
  void discDone();
  void endRun();

  // For the meters: their progress, drawn as part of the run's line.
  struct MeterState;
  void meterProgress(MeterState* meter, float value);
  void meterGone(MeterState* meter);
  bool inRun() const { return runDiscs_ > 0; }

 private:
  void show(const std::string& text);
  void drawRun();

  std::mutex mutex_;  // the block codecs may report from several threads at once
  bool verbose_;
  bool quiet_;
  struct Label {
    std::string text;
    uint64_t totalBytes = 0;
  };
  std::map<std::thread::id, Label> labels_;  // by the thread that set it
  std::atomic<size_t> runDiscs_{0};
  size_t runDone_ = 0;
  std::map<MeterState*, float> running_;
  bool runDrawn_ = false;
  int runPercent_ = -1;
};

}  // namespace kestrum::cli
