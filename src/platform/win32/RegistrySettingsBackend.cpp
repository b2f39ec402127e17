// Settings in the registry of the current user: one REG_SZ value per setting under the key
// hosts of the PSEmu Pro interface give CD-ROM plug-ins, with a sub-key of our own.
#include <windows.h>

#include <vector>

#include "platform/SettingsBackend.h"

namespace kestrum {

namespace {

const char* const kKeyPath = "Software\\Vision Thing\\PSEmu Pro\\CDR\\KestrumCDR";

class RegistrySettingsBackend : public SettingsBackend {
 public:
  bool read(std::map<std::string, std::string>& values) override {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD count = 0, longestName = 0, longestData = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName, &longestData,
                         nullptr, nullptr) != ERROR_SUCCESS) {
      RegCloseKey(key);
      return false;
    }
    // Buffers as large as the longest name and value: no text is cut short, however long.
    std::vector<char> name(longestName + 1);
    std::vector<BYTE> data(longestData + 1);
    for (DWORD index = 0; index < count; ++index) {
      DWORD nameSize = static_cast<DWORD>(name.size());
      DWORD dataSize = static_cast<DWORD>(data.size());
      DWORD type = 0;
      if (RegEnumValueA(key, index, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS) {
        continue;
      }
      // The text runs to the first NUL, or over all the bytes when there is none.
      size_t length = 0;
      while (length < dataSize && data[length] != 0) ++length;
      values[std::string(name.data(), nameSize)] = std::string(reinterpret_cast<const char*>(data.data()), length);
    }
    RegCloseKey(key);
    return true;
  }

  bool write(const std::map<std::string, std::string>& values) override {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
      return false;
    }
    bool ok = true;
    for (const auto& [name, text] : values) {
      ok = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS &&
           ok;
    }
    RegCloseKey(key);
    return ok;
  }
};

}  // namespace

std::string settingsLocation() { return std::string("HKEY_CURRENT_USER\\") + kKeyPath; }

std::unique_ptr<SettingsBackend> makeDefaultSettingsBackend() { return std::make_unique<RegistrySettingsBackend>(); }

}  // namespace kestrum
