/*
 * Answers each dialog at once from the scripted queues, or with a default when a queue is empty,
 * and records what was asked in log. Messages, alerts and questions pass through emit, which also
 * prints them unless quiet. Progress meters write their values back into the dialogs object that
 * made them.
 */
#include "platform/HeadlessDialogs.h"

#include <cstdio>

namespace kestrum {

namespace {

class HeadlessProgressMeter : public ProgressMeter {
 public:
  // values is borrowed from the HeadlessDialogs that made the meter, so the meter must not outlive
  // it.
  HeadlessProgressMeter(int cancelAfter, std::vector<float>* values) : cancelAfter_(cancelAfter), values_(values) {}
  void setProgress(float value) override {
    values_->push_back(value);
    ++updates_;
    // With cancelAfter 3, shown() turns false during the third update. The count rises before the
    // test, so 0 acts like 1, and a negative number never cancels.
    if (cancelAfter_ >= 0 && updates_ >= cancelAfter_) cancelled_ = true;
  }
  bool shown() const override { return !cancelled_; }

 private:
  int cancelAfter_;
  std::vector<float>* values_;
  int updates_ = 0;
  bool cancelled_ = false;
};

// One line, whatever the text holds: line breaks become " | ", a trailing one is dropped.
std::string oneLine(const std::string& text) {
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      // A "\r\n" pair counts as one break: "a\r\nb" gives "a | b", and "a\r\n" gives "a".
      if (i + 1 < text.size() && c == '\r' && text[i + 1] == '\n') ++i;
      if (i + 1 < text.size()) line += " | ";
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

void HeadlessDialogs::emit(const std::string& kind, const std::string& text) {
  // The log keeps the text with its line breaks, even when quiet.
  log.push_back(kind + ": " + text);
  if (!quiet) std::fprintf(stderr, "KestrumCDR: %s\n", oneLine(text).c_str());
}

void HeadlessDialogs::message(const std::string& text) { emit("message", text); }

void HeadlessDialogs::alert(const std::string& text) { emit("alert", text); }

int HeadlessDialogs::choice(const std::string& question, const std::string& button0, const std::string& button1) {
  int answer = 0;
  if (!choiceAnswers.empty()) {
    answer = choiceAnswers.front();
    choiceAnswers.pop_front();
  }
  // Any answer but 0 is logged as button1, while the scripted number itself is returned.
  emit("choice", question + " [" + button0 + "/" + button1 + "] -> " + (answer == 0 ? button0 : button1));
  return answer;
}

std::optional<std::string> HeadlessDialogs::chooseFile(const std::string& title, const std::string& pattern,
                                                       const std::string& startFile) {
  std::optional<std::string> answer;
  if (!fileAnswers.empty()) {
    // A scripted entry may itself be empty: it plays a cancelled chooser and still uses up its
    // turn.
    answer = fileAnswers.front();
    fileAnswers.pop_front();
  }
  log.push_back("chooser: " + title + " | " + pattern + " | " + startFile);
  if (!quiet) {
    std::fprintf(stderr, "KestrumCDR: %s: %s\n", title.c_str(),
                 answer ? answer->c_str() : "no file can be chosen without a display");
  }
  return answer;
}

DiscChoice HeadlessDialogs::chooseDisc(const std::string& title, const std::vector<std::string>& discLabels,
                                       std::size_t current) {
  DiscChoice answer;
  if (!discAnswers.empty()) {
    answer = discAnswers.front();
    discAnswers.pop_front();
  }
  std::string listed;
  for (const std::string& label : discLabels) listed += (listed.empty() ? "" : "; ") + label;
  // Goes to the log alone; nothing is printed, whatever quiet says.
  log.push_back("disc: " + title + " | " + listed + " | " + std::to_string(current));
  return answer;
}

std::unique_ptr<ProgressMeter> HeadlessDialogs::progress(const std::string& title, const std::string& text) {
  log.push_back("progress: " + title + " | " + text);
  return std::make_unique<HeadlessProgressMeter>(cancelProgressAfter, &progressValues);
}

}  // namespace kestrum
