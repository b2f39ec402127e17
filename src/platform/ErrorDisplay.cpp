/*
 * Turns exceptions into text for a person, either in a box through dialogs() or as a line on
 * standard error. The show functions fall back to their log counterparts when the box itself
 * throws. The functions callGuarded calls here are noexcept, so its handlers cannot throw in turn.
 */
#include "platform/ErrorDisplay.h"

#include <cstdio>
#include <new>
#include <string>

#include "platform/Dialogs.h"

namespace kestrum {

namespace {

// Line breaks inside a message become spaces; trailing ones go.
std::string oneLine(const std::string& text) {
  std::string line;
  // Each character is replaced on its own, so a \r\n pair gives two spaces.
  for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

void showError(const Exception& e) noexcept {
  try {
    dialogs().message(e.getText());
  } catch (...) {
    logError(e);
  }
}

void logError(const Exception& e) noexcept {
  // Building the strings can throw; the line is then dropped, since an exception leaving a
  // noexcept function would end the process.
  try {
    std::fprintf(stderr, "KestrumCDR: %s (%s, line %u)\n", oneLine(e.summary()).c_str(), e.file.c_str(), e.line);
  } catch (...) {
  }
}

void showUnexpected(const std::exception& e) noexcept {
  try {
    if (dynamic_cast<const std::bad_alloc*>(&e)) {
      dialogs().message(kOutOfMemory);
    } else {
      dialogs().message(std::string("Unexpected error: ") + e.what());
    }
  } catch (...) {
    logUnexpected(e);  // no memory left even for the message box: a line needs none
  }
}

void logUnexpected(const std::exception& e) noexcept {
  if (dynamic_cast<const std::bad_alloc*>(&e)) {
    std::fprintf(stderr, "KestrumCDR: %s\n", kOutOfMemory);
  } else {
    std::fprintf(stderr, "KestrumCDR: Unexpected error: %s\n", e.what());
  }
}

void logUnknown() noexcept { std::fprintf(stderr, "KestrumCDR: Unexpected error of an unknown kind\n"); }

}  // namespace kestrum
