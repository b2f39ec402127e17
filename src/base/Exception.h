#pragma once
// The one error type of the system. Errors are raised plainly, with their texts and their
// site (base/ErrorSites.h), and shown once where they leave the system's own code: the
// exports' guard, the tool's actions, the command line, the audio callback, and any place
// that catches an error and carries on (platform/ErrorDisplay.h).
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "base/ErrorSites.h"

namespace kestrum {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message);
  Exception(const ErrorSite& site, std::string message);

  void addMessage(const std::string& text) { messages.push_back(text); }
  // Every message line, then "On line: N" and "In file: F", each ended by a line break.
  std::string getText() const;
  // The message lines joined by ": ", for one-line reports.
  std::string summary() const;
  const char* what() const noexcept override { return messages.front().c_str(); }

  uint32_t line = 0;
  std::string file;
  uint32_t siteId = 0;  // the site's own id (ErrorSite::id): tells apart sites that show the same line and file
  std::vector<std::string> messages;
};

// Throws the error raised at site; nothing is shown here.
[[noreturn]] void throwError(const ErrorSite& site, const std::string& message);
// With a detail line (typically the text of a caught standard-library error).
[[noreturn]] void throwError(const ErrorSite& site, const std::string& message, const std::string& detail);

}  // namespace kestrum
