#pragma once
// Opening a shared library at run time (a .so with dlopen, a DLL with LoadLibrary) and
// finding a function in it. Libraries stay loaded for the life of the process.
#include <string>

namespace kestrum {

// The first of the names that loads, or null; whyNot then says why the last one failed.
void* openSharedLibrary(const char* const* names, size_t count, std::string& whyNot);
// The address of a function of a library opened above, or null.
void* sharedLibrarySymbol(void* library, const char* name);

}  // namespace kestrum
