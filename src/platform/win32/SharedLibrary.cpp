#include "platform/SharedLibrary.h"

#include <windows.h>

namespace kestrum {

void* openSharedLibrary(const char* const* names, size_t count, std::string& whyNot) {
  for (size_t i = 0; i < count; ++i) {
    // No error box from Windows when the DLL is missing: the caller reports it its own way.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(names[i]);
    const DWORD code = GetLastError();
    SetErrorMode(previous);
    if (module) return reinterpret_cast<void*>(module);
    whyNot = std::string(names[i]) + " cannot be loaded (Windows error " + std::to_string(code) + ")";
  }
  return nullptr;
}

void* sharedLibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

}  // namespace kestrum
