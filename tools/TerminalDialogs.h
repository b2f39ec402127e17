#pragma once
// The dialogs of the command line: no questions can be asked, messages are kept for the
// one-line report (and printed as "KestrumCDR: ..." lines when verbose), and a progress
// meter is a bar on a terminal, elsewhere one line naming the file when its work starts.
// Ctrl-C cancels the meter, which makes the drivers stop and remove what they were writing.
#include <atomic>
#include <mutex>
#include <string>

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

  // What the next progress meters are labelled with, and the size they count (for MB/s).
  void setLabel(const std::string& label, uint64_t totalBytes);

 private:
  void show(const std::string& text);

  std::mutex mutex_;  // the block codecs may report from several threads at once
  bool verbose_;
  bool quiet_;
  std::string label_;
  uint64_t totalBytes_ = 0;
};

}  // namespace kestrum::cli
