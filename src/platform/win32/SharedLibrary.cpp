#include "platform/SharedLibrary.h"

#include <windows.h>

#include <utility>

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

namespace {
HMODULE heldModule = nullptr;
}  // namespace

void holdThisLibrary(bool hold) {
  if (hold && !heldModule) {
    // A reference of its own to the module this function is in, as LoadLibrary would take.
    const auto self = reinterpret_cast<LPCSTR>(&holdThisLibrary);
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, self, &heldModule)) heldModule = nullptr;
  } else if (!hold && heldModule) {
    // The host holds its own reference while it calls in, so this never unloads the code
    // that runs it.
    FreeLibrary(std::exchange(heldModule, nullptr));
  }
}

bool thisLibraryHeld() { return heldModule != nullptr; }

}  // namespace kestrum
