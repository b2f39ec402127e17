/*
 * Builds an error from messages and a source position, shows its text in a dialog, then throws it;
 * the longer overloads end in the one-argument one.
 */
#include "disc/Exception.h"

#include <utility>

#include "platform/Dialogs.h"

namespace kestrum {

Exception::Exception(std::string message) { messages.push_back(std::move(message)); }

std::string Exception::getText() const {
  std::string text;
  for (const auto& m : messages) text += m + "\n";
  text += "On line: " + std::to_string(line) + "\n";
  text += "In file: " + file + "\n";
  return text;
}

void reportAndThrow(Exception e) {
  // Shown first, so the user sees the text even where a caller swallows the exception.
  dialogs().message(e.getText());
  throw e;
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
