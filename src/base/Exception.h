#pragma once
// The one error type of the system, and the raise pattern that shows it to the user first.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace kestrum {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message);

  void addMessage(const std::string& text) { messages.push_back(text); }
  // Every message line, then "On line: N" and "In file: F", each ended by a line break.
  std::string getText() const;
  // The message lines joined by ": ", for one-line reports.
  std::string summary() const;
  const char* what() const noexcept override { return messages.front().c_str(); }

  uint32_t line = 0;
  std::string file;
  std::vector<std::string> messages;
};

// While one lives on a thread, errors raised there are not shown in a window: they go to
// standard error as one line and are thrown as usual. The audio thread uses it, since it
// must never wait on a dialog (and holds the audio device's lock while it runs).
class QuietReports {
 public:
  QuietReports();
  ~QuietReports();
  QuietReports(const QuietReports&) = delete;
  QuietReports& operator=(const QuietReports&) = delete;

 private:
  bool previous_;
};

// Where reported errors are shown; the dialog seam installs itself here when it is linked in.
using ErrorDisplay = void (*)(const std::string& text);
void setErrorDisplay(ErrorDisplay show);

// Shows the error's text in the message box of the dialog seam, then throws it.
[[noreturn]] void reportAndThrow(Exception e);
[[noreturn]] void reportAndThrow(const std::string& message, const char* file, uint32_t line);
// With a detail line (typically the text of a caught standard-library error).
[[noreturn]] void reportAndThrow(const std::string& message, const std::string& detail, const char* file,
                                 uint32_t line);

// Shows an error that no component reported itself (a standard-library failure).
void reportUnexpected(const std::exception& e) noexcept;

// Runs body and returns its result; on any exception returns failure instead. An Exception
// was shown where it was raised; anything else is shown here. For the boundaries nothing
// may cross: the host's entry points and the window's button actions.
template <typename Result, typename Body>
Result callGuarded(Result failure, Body body) noexcept {
  try {
    return body();
  } catch (const Exception&) {
  } catch (const std::exception& e) {
    reportUnexpected(e);
  } catch (...) {
  }
  return failure;
}

}  // namespace kestrum
