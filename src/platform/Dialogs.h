#pragma once
// The seam between the system and the person in front of it: message boxes, a two-button
// question, a file chooser and a progress meter. The FLTK implementation shows windows;
// the headless one logs to standard error and answers as scripted, so nothing ever waits
// on a window where no person can answer.
#include <memory>
#include <optional>
#include <string>

namespace kestrum {

class ProgressMeter {
 public:
  virtual ~ProgressMeter() = default;
  // 0 to 1; also gives the meter's window a chance to process a click on Cancel.
  virtual void setProgress(float value) = 0;
  // False once the user has cancelled (the meter window is no longer shown).
  virtual bool shown() const = 0;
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

// The shared file pattern of every chooser that picks an image or a track.
extern const char* const kImagePattern;

}  // namespace kestrum
