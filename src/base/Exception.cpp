/*
 * Builds errors from message lines and a site's line, file and id, and joins them into a full text
 * or a one-line summary.
 */
#include "base/Exception.h"

#include <utility>

namespace kestrum {

Exception::Exception(std::string message) { messages.push_back(std::move(message)); }

Exception::Exception(const ErrorSite& site, std::string message) : line(site.line), file(site.file), siteId(site.id) {
  messages.push_back(std::move(message));
}

std::string Exception::getText() const {
  std::string text;
  for (const auto& m : messages) text += m + "\n";
  text += "On line: " + std::to_string(line) + "\n";
  text += "In file: " + file + "\n";
  return text;
}

std::string Exception::summary() const {
  std::string text;
  // The lines "A" and "B" give "A: B".
  for (const auto& m : messages) text += (text.empty() ? "" : ": ") + m;
  return text;
}

void throwError(const ErrorSite& site, const std::string& message) { throw Exception(site, message); }

void throwError(const ErrorSite& site, const std::string& message, const std::string& detail) {
  Exception e(site, message);
  // Added second, so what(), which returns the first line, gives the message without the detail.
  e.addMessage(detail);
  throw e;
}

}  // namespace kestrum
