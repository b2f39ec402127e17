/*
 * Keeps the one Dialogs object of the process, made headless at the first call and replaced by an
 * install. An install destroys the old object, so a reference from dialogs() must not be kept
 * across it.
 */
#include "platform/Dialogs.h"

#include <cstdlib>
#include <cstring>

#include "platform/HeadlessDialogs.h"

namespace kestrum {

namespace {
std::unique_ptr<Dialogs>& current() {
  static std::unique_ptr<Dialogs> instance = std::make_unique<HeadlessDialogs>();
  return instance;
}
}  // namespace

Dialogs& dialogs() { return *current(); }

void installDialogs(std::unique_ptr<Dialogs> implementation) {
  // Null is ignored, so dialogs() can dereference without a check.
  if (implementation) current() = std::move(implementation);
}

HeadlessDialogs* headlessDialogs() { return dynamic_cast<HeadlessDialogs*>(current().get()); }

bool headlessEnvironment() {
  const char* headless = std::getenv("KESTRUMCDR_HEADLESS");
  if (headless && std::strcmp(headless, "1") == 0) return true;
#ifdef _WIN32
  return false;  // Windows always has its desktop
#else
  const char* display = std::getenv("DISPLAY");
  return display == nullptr || *display == '\0';
#endif
}

}  // namespace kestrum
