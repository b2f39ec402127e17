// Settings in the registry of the current user: one REG_SZ value per setting under the key
// hosts of the PSEmu Pro interface give CD-ROM plug-ins, with a sub-key of our own. Values are
// the registry's wide strings, UTF-8 inside; a value an ANSI call stored is kept by Windows as
// a wide string too, so it reads the same.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/SettingsBackend.h"
#include "platform/win32/WideText.h"

namespace kestrum {

namespace {

const char* const kKeyPath = "Software\\Vision Thing\\PSEmu Pro\\CDR\\KestrumCDR";
const wchar_t* const kWideKeyPath = L"Software\\Vision Thing\\PSEmu Pro\\CDR\\KestrumCDR";

class RegistrySettingsBackend : public SettingsBackend {
 public:
  bool read(std::map<std::string, std::string>& values) override {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kWideKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD count = 0, longestName = 0, longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName, &longestData,
                         nullptr, nullptr) != ERROR_SUCCESS) {
      RegCloseKey(key);
      return false;
    }
    // Buffers as large as the longest name (in characters) and value (in bytes): no text is
    // cut short, however long.
    std::vector<wchar_t> name(longestName + 1);
    std::vector<BYTE> data(longestData + sizeof(wchar_t));
    for (DWORD index = 0; index < count; ++index) {
      DWORD nameSize = static_cast<DWORD>(name.size());
      DWORD dataSize = static_cast<DWORD>(data.size());
      DWORD type = 0;
      if (RegEnumValueW(key, index, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS) {
        continue;
      }
      // The text runs to the first NUL, or over all the characters when there is none.
      std::wstring text(dataSize / sizeof(wchar_t), L'\0');
      std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
      text.resize(std::wcslen(text.c_str()));
      values[win32::utf8Of(name.data(), nameSize)] = win32::utf8Of(text);
    }
    RegCloseKey(key);
    return true;
  }

  bool write(const std::map<std::string, std::string>& values) override {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kWideKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
      return false;
    }
    bool ok = true;
    for (const auto& [name, text] : values) {
      const std::wstring wide = win32::wideOf(text);
      ok = RegSetValueExW(key, win32::wideOf(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                          static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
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
