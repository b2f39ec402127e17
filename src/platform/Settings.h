#pragma once
// The process-wide settings: text keys to text values, empty text being every key's default.
// Loaded when the library loads and again at every open of a disc (reload), written back
// whole by every writer.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kestrum {

class SettingsBackend;

class Settings {
 public:
  // Looking up an absent key inserts it empty: reading never fails.
  static std::map<std::string, std::string> values;
  // The keys that load queries, in order: every key the plug-in documents. Other keys the
  // backend holds are left where they are (the file keeps them when saved).
  static std::vector<std::string> keys;
  static bool loaded;

  // Fills values with the keys the backend holds; runs once per process.
  static void load();
  // Reads the keys again from the backend, so that a change made while the library is loaded
  // (the settings file edited by hand, another program) takes effect: a key the backend no
  // longer holds reads empty. Nothing changes when the backend cannot be read.
  static void reload();
  // Writes every value, except empty ones of keys that were never stored (looking a key up
  // does not make it a setting); false when the backend could not store them (the old file
  // then stays).
  static bool save();

  // True when the key was loaded from the backend or has been saved: a stored empty value is a
  // choice, an absent key is none.
  static bool stored(const std::string& key);
  // Sets the key as a person chose it: the next save stores it even when empty (an empty
  // "subenable" is a choice, unlike a key merely looked up).
  static void choose(const std::string& key, const std::string& value);
  // "subenable": subchannel data is served unless the key was stored empty (the box unticked);
  // a key never stored means on.
  static bool subchannelEnabled();

  // Replaces the backend (the default is the settings file); for tests and other platforms.
  static void setBackend(std::unique_ptr<SettingsBackend> backend);
  // Forgets what was loaded so that the next load reads again.
  static void reset();
};

}  // namespace kestrum
