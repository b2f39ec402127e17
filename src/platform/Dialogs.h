#pragma once
// The seam between the system and the person in front of it: message boxes, a two-button
// question, a file chooser, a playlist's disc window and a progress meter. The FLTK implementation shows windows;
// the headless one logs to standard error and answers as scripted, so nothing ever waits
// on a window where no person can answer.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrum {

class ProgressMeter {
 public:
  virtual ~ProgressMeter() = default;
  // 0 to 1; also gives the meter's window a chance to process a click on Cancel.
  virtual void setProgress(float value) = 0;
  // False once the user has cancelled (the meter window is no longer shown).
  virtual bool shown() const = 0;
};

// What the person chose in a playlist's disc window at a re-open.
struct DiscChoice {
  enum class Action { play, pickImage, keep };
  Action action = Action::keep;
  std::size_t disc = 0;  // the disc to play (0 for the first line) when action is play
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Information box with a single "Close" button (also used for every reported error).
  virtual void message(const std::string& text) = 0;
  // Alert box.
  virtual void alert(const std::string& text) = 0;
  // Two-button question; returns the index of the button pressed (0 or 1).
  virtual int choice(const std::string& question, const std::string& button0, const std::string& button1) = 0;
  // Modal file chooser; nothing when the user cancels.
  virtual std::optional<std::string> chooseFile(const std::string& title, const std::string& pattern,
                                                const std::string& startFile) = 0;
  // The disc window of a playlist: lists discLabels ("Disc 1: Saga (Disc 1).cue", ...) with
  // current selected; Enter plays the selected disc, Escape or closing the window keeps.
  virtual DiscChoice chooseDisc(const std::string& title, const std::vector<std::string>& discLabels,
                                std::size_t current) = 0;
  // A progress meter window with a Cancel button, shown until destroyed or cancelled.
  virtual std::unique_ptr<ProgressMeter> progress(const std::string& title, const std::string& text) = 0;
  // True when a person can answer (a window can be shown).
  virtual bool interactive() const = 0;
};

// The dialogs in use. Headless unless a windowed implementation has been installed.
Dialogs& dialogs();
// Installs the implementation to use from now on (the previous one is destroyed).
void installDialogs(std::unique_ptr<Dialogs> implementation);
// True when the environment asks for no windows: KESTRUMCDR_HEADLESS=1, or (not on Windows) no X display.
bool headlessEnvironment();

}  // namespace kestrum
