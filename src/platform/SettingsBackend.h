#pragma once
// Where the settings live between runs. On Linux: a plain text file a person can read
// and edit; on Windows: the registry.
#include <map>
#include <memory>
#include <string>

namespace kestrum {

class SettingsBackend {
 public:
  virtual ~SettingsBackend() = default;
  // Fills values with what is stored; false (and nothing filled) when nothing can be read.
  virtual bool read(std::map<std::string, std::string>& values) = 0;
  // Stores all values at once; false when they could not be stored (the old ones then stay).
  virtual bool write(const std::map<std::string, std::string>& values) = 0;
};

// The settings file: KESTRUMCDR_SETTINGS when set, else $XDG_CONFIG_HOME/kestrumcdr/settings.ini
// (~/.config/kestrumcdr/settings.ini without XDG_CONFIG_HOME).
std::string defaultSettingsPath();

// One "key=value" per line, UTF-8; in values "\\", "\n" and "\r" stand for a backslash,
// a line feed and a carriage return; blank lines and lines starting with '#' are ignored.
// Saving keeps what the file holds besides the values (comments, blank lines, other keys,
// their order), writes a temporary file beside the old one and renames it over it.
class FileSettingsBackend : public SettingsBackend {
 public:
  explicit FileSettingsBackend(std::string path) : path_(std::move(path)) {}
  bool read(std::map<std::string, std::string>& values) override;
  bool write(const std::map<std::string, std::string>& values) override;
  const std::string& path() const { return path_; }

  static std::string escape(const std::string& value);
  // The text to store: oldText (the file as it is) with each of the values set in its place,
  // and the values it does not hold yet appended.
  static std::string merged(const std::string& oldText, const std::map<std::string, std::string>& values);
  static std::string unescape(const std::string& text);

 private:
  std::string path_;
};

// Where this system keeps the settings, as a person would look for them: the settings file,
// or on Windows the registry key.
std::string settingsLocation();

// The settings file on Linux; the registry of the current user on Windows.
std::unique_ptr<SettingsBackend> makeDefaultSettingsBackend();

}  // namespace kestrum
