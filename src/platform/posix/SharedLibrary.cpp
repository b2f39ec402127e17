#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace kestrum {

void* openSharedLibrary(const char* const* names, size_t count, std::string& whyNot) {
  for (size_t i = 0; i < count; ++i) {
    // RTLD_LOCAL keeps the library's names out of the host's symbol lookups.
    if (void* handle = ::dlopen(names[i], RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* why = ::dlerror();
    whyNot = why ? why : std::string(names[i]) + " not found";
  }
  return nullptr;
}

void* sharedLibrarySymbol(void* library, const char* name) { return ::dlsym(library, name); }

void holdThisLibrary(bool) {}

bool thisLibraryHeld() { return false; }

}  // namespace kestrum
