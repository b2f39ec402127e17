#pragma once
// Dialogs for runs where no person can answer: every text goes to standard error as one
// line prefixed "KestrumCDR: "; questions answer their first button, choosers return
// nothing, the disc window keeps the current disc, progress meters are never cancelled. Tests script other answers and read the log.
#include <deque>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace kestrum {

class HeadlessDialogs : public Dialogs {
 public:
  void message(const std::string& text) override;
  void alert(const std::string& text) override;
  int choice(const std::string& question, const std::string& button0, const std::string& button1) override;
  std::optional<std::string> chooseFile(const std::string& title, const std::string& pattern,
                                        const std::string& startFile) override;
  DiscChoice chooseDisc(const std::string& title, const std::vector<std::string>& discLabels,
                        std::size_t current) override;
  std::unique_ptr<ProgressMeter> progress(const std::string& title, const std::string& text) override;
  // A scripted person answers: tests set this to drive the flows that need someone.
  bool interactive() const override { return scriptedPerson; }
  bool scriptedPerson = false;

  // Scripted answers, used in order; when a queue is empty the default answer applies.
  std::deque<int> choiceAnswers;
  std::deque<std::optional<std::string>> fileAnswers;
  std::deque<DiscChoice> discAnswers;  // the default answer keeps the current disc
  // When set, a progress meter reports itself cancelled once it has been set this many times.
  int cancelProgressAfter = -1;
  // Every value set on the progress meters, in order.
  std::vector<float> progressValues;

  // What was shown, for tests: each entry is "kind: text" with the text as given.
  std::vector<std::string> log;
  bool quiet = false;  // tests may silence standard error

 private:
  void emit(const std::string& kind, const std::string& text);
};

// The headless dialogs currently installed, or null when another implementation is in use.
HeadlessDialogs* headlessDialogs();

}  // namespace kestrum
