#pragma once
// Gives a test a clean headless log and clean settings, and restores nothing but that.
#include "platform/HeadlessDialogs.h"
#include "platform/Settings.h"

namespace kestrum::test {

inline HeadlessDialogs& cleanDialogs() {
  HeadlessDialogs* d = headlessDialogs();
  d->log.clear();
  d->choiceAnswers.clear();
  d->fileAnswers.clear();
  d->discAnswers.clear();
  d->cancelProgressAfter = -1;
  d->progressValues.clear();
  d->scriptedPerson = false;
  return *d;
}

inline void clearSettings() { Settings::values.clear(); }

}  // namespace kestrum::test
