#include "platform/Settings.h"

#include <cstdio>

#include "platform/SettingsBackend.h"

namespace kestrum {

// Built before anything else in the library: its load-time code fills them.
std::map<std::string, std::string> Settings::values __attribute__((init_priority(101)));
std::vector<std::string> Settings::keys __attribute__((init_priority(101)));
bool Settings::loaded = false;

namespace {
std::unique_ptr<SettingsBackend>& backendSlot() {
  static std::unique_ptr<SettingsBackend> instance;
  return instance;
}

SettingsBackend& backend() {
  if (!backendSlot()) backendSlot() = makeDefaultSettingsBackend();
  return *backendSlot();
}
}  // namespace

void Settings::load() {
  if (loaded) return;
  loaded = true;
  keys = {"volume", "repeat", "autorun", "lastrun", "cachesize", "cachemode", "subenable"};
  std::map<std::string, std::string> stored;
  if (!backend().read(stored)) return;  // first run: everything empty
  for (const auto& key : keys) values[key] = stored[key];
}

bool Settings::save() {
  const bool ok = backend().write(values);
  if (!ok) std::fprintf(stderr, "KestrumCDR: the settings could not be saved\n");
  return ok;
}

void Settings::setBackend(std::unique_ptr<SettingsBackend> replacement) { backendSlot() = std::move(replacement); }

void Settings::reset() {
  values.clear();
  keys.clear();
  loaded = false;
  backendSlot().reset();  // the next use looks for the settings file again
}

}  // namespace kestrum
