#include "platform/Settings.h"

#include <cstdio>
#include <set>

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

// The keys the backend holds, as loaded and saved: an empty value is written only for these,
// so that a key nobody set stays absent however often it is looked up.
std::set<std::string>& storedKeys() {
  static std::set<std::string> keys;
  return keys;
}

SettingsBackend& backend() {
  if (!backendSlot()) backendSlot() = makeDefaultSettingsBackend();
  return *backendSlot();
}
}  // namespace

namespace {
void takeStored(const std::map<std::string, std::string>& stored) {
  for (const auto& key : Settings::keys) {
    const auto found = stored.find(key);
    if (found == stored.end()) continue;
    Settings::values[key] = found->second;
    storedKeys().insert(key);
  }
}
}  // namespace

void Settings::load() {
  if (loaded) return;
  loaded = true;
  keys = {"volume", "repeat", "autorun", "lastrun", "cachesize", "cachemode", "subenable", "preload", "chdparents",
          "disc"};
  std::map<std::string, std::string> stored;
  if (!backend().read(stored)) return;  // first run: everything empty
  takeStored(stored);
}

void Settings::reload() {
  if (!loaded) return load();
  std::map<std::string, std::string> stored;
  if (!backend().read(stored)) return;
  for (const auto& key : keys) {
    values.erase(key);
    storedKeys().erase(key);
  }
  takeStored(stored);
}

bool Settings::save() {
  std::map<std::string, std::string> toWrite;
  for (const auto& [key, value] : values) {
    if (!value.empty() || storedKeys().count(key)) toWrite.emplace(key, value);
  }
  const bool ok = backend().write(toWrite);
  if (!ok) {
    std::fprintf(stderr, "KestrumCDR: the settings could not be saved\n");
    return false;
  }
  for (const auto& entry : toWrite) storedKeys().insert(entry.first);
  return true;
}

bool Settings::stored(const std::string& key) { return storedKeys().count(key) != 0; }

void Settings::choose(const std::string& key, const std::string& value) {
  values[key] = value;
  storedKeys().insert(key);
}

bool Settings::subchannelEnabled() {
  const auto found = values.find("subenable");
  return (found != values.end() && !found->second.empty()) || !stored("subenable");
}

void Settings::setBackend(std::unique_ptr<SettingsBackend> replacement) { backendSlot() = std::move(replacement); }

void Settings::reset() {
  values.clear();
  keys.clear();
  storedKeys().clear();
  loaded = false;
  backendSlot().reset();  // the next use looks for the settings file again
}

}  // namespace kestrum
