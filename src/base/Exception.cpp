#include "base/Exception.h"

#include <cstdio>
#include <utility>


namespace kestrum {

Exception::Exception(std::string message) { messages.push_back(std::move(message)); }

std::string Exception::getText() const {
  std::string text;
  for (const auto& m : messages) text += m + "\n";
  text += "On line: " + std::to_string(line) + "\n";
  text += "In file: " + file + "\n";
  return text;
}

namespace {
thread_local bool quietReports = false;
ErrorDisplay errorDisplay = nullptr;

void display(const std::string& text) {
  if (errorDisplay) {
    errorDisplay(text);
  } else {
    std::fprintf(stderr, "KestrumCDR: %s\n", text.c_str());
  }
}
}  // namespace

void setErrorDisplay(ErrorDisplay show) { errorDisplay = show; }

QuietReports::QuietReports() : previous_(quietReports) { quietReports = true; }
QuietReports::~QuietReports() { quietReports = previous_; }

std::string Exception::summary() const {
  std::string text;
  for (const auto& m : messages) text += (text.empty() ? "" : ": ") + m;
  return text;
}

void reportAndThrow(Exception e) {
  if (quietReports) {
    std::fprintf(stderr, "KestrumCDR: %s (%s, line %u)\n", e.messages.front().c_str(), e.file.c_str(), e.line);
  } else {
    display(e.getText());
  }
  throw e;
}

void reportUnexpected(const std::exception& e) noexcept {
  try {
    display(std::string("Unexpected error: ") + e.what());
  } catch (...) {
  }
}

void reportAndThrow(const std::string& message, const char* file, uint32_t line) {
  Exception e(message);
  e.file = file;
  e.line = line;
  reportAndThrow(std::move(e));
}

void reportAndThrow(const std::string& message, const std::string& detail, const char* file, uint32_t line) {
  Exception e(message);
  e.addMessage(detail);
  e.file = file;
  e.line = line;
  reportAndThrow(std::move(e));
}

}  // namespace kestrum
