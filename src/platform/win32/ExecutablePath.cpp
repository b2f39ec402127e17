#include <windows.h>

#include <vector>

#include "platform/HostProgram.h"
#include "platform/win32/WideText.h"

namespace kestrum {

std::string executablePath() {
  // A path that fills the buffer may have been cut short: ask again with a larger one.
  for (DWORD size = 1024; size <= 32768; size *= 2) {
    std::vector<wchar_t> path(size);
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), size);
    if (n == 0) return "";
    if (n < size) return win32::utf8Of(path.data(), n);
  }
  return "";
}

}  // namespace kestrum
