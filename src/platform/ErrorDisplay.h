#pragma once
// Where errors leave the system's own code, they are shown here, once. Two ways to show one:
// a message box (through the dialog seam) where a person waits for an answer: opening a
// disc, the configuration window, the tool; one line on standard error where nobody does:
// the host's routine calls during play and the audio thread, which must never stand still
// behind a modal box.
#include <exception>

#include "base/Exception.h"

namespace kestrum {

// The error's text in the message box of the dialog seam.
void showError(const Exception& e) noexcept;
// "KestrumCDR: <messages> (<file>, line <N>)" on standard error.
void logError(const Exception& e) noexcept;
// What the user reads when memory ran out (std::bad_alloc).
constexpr const char* kOutOfMemory = "Out of memory: the operation was stopped";
// A failure that is not an Exception (a standard-library error, kOutOfMemory for
// std::bad_alloc), in a message box or a line.
void showUnexpected(const std::exception& e) noexcept;
void logUnexpected(const std::exception& e) noexcept;
// Something thrown that is not even a std::exception.
void logUnknown() noexcept;

// How a guard shows the error that reached it.
enum class ErrorDisplay {
  // A message box, where a person waits for an answer: opening a disc, the configuration
  // window's actions, the tool.
  messageBox,
  // One line on standard error, for the host's routine calls during play (sector reads,
  // track queries, CD audio), which must never wait on a window.
  logLine,
};

// Runs body and returns its result; on any exception shows it as display says and returns
// failure. For the boundaries no exception may cross.
template <typename Result, typename Body>
Result callGuarded(ErrorDisplay display, Result failure, Body body) noexcept {
  const bool box = display == ErrorDisplay::messageBox;
  try {
    return body();
  } catch (const Exception& e) {
    box ? showError(e) : logError(e);
  } catch (const std::exception& e) {
    box ? showUnexpected(e) : logUnexpected(e);
  } catch (...) {
    logUnknown();
  }
  return failure;
}

}  // namespace kestrum
