/*
 * Prints kestrum's one-line messages on stderr and returns the exit status that goes with each, so
 * a command can end with a single return of the call.
 */
#include "commands/ExitStatus.h"

#include <cstdio>

#include "platform/RegularFile.h"

namespace kestrum::cli {

int usageError(const std::string& text) {
  std::fprintf(stderr, "kestrum: %s\nTry 'kestrum --help'.\n", text.c_str());
  return kUsageError;
}

int failure(const std::string& subject, const std::string& text) {
  std::fprintf(stderr, "kestrum: %s: %s\n", subject.c_str(), text.c_str());
  return kFailed;
}

// Any status other than canceled or failed gives 0 and prints nothing.
int report(const std::string& subject, const TrackToolResult& result) {
  if (result.status == TrackToolStatus::canceled) {
    std::fprintf(stderr, "kestrum: %s: interrupted, nothing written\n", subject.c_str());
    return kInterrupted;
  }
  if (result.status == TrackToolStatus::failed) return failure(subject, result.error);
  return 0;
}

uint64_t fileSize(const std::string& name) {
  RegularFile file;
  return file.open(name) ? file.size() : 0;
}

// The steady clock does not jump when the system time is set.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace kestrum::cli
