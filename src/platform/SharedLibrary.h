#pragma once
// Opening a shared library at run time (a .so with dlopen, a DLL with LoadLibrary) and
// finding a function in it. Libraries stay loaded for the life of the process.
#include <string>

namespace kestrum {

// The first of the names that loads, or null; whyNot then says why the last one failed.
void* openSharedLibrary(const char* const* names, size_t count, std::string& whyNot);
// The address of a function of a library opened above, or null.
void* sharedLibrarySymbol(void* library, const char* name);

// Keeps the library this code is in loaded (true) or lets it go again (false); calls beyond
// the first of either kind change nothing. On Windows a library whose threads are still
// running cannot be unloaded safely: FreeLibrary runs its static destructors under the
// loader lock, where joining a thread never returns. So the plug-in holds itself loaded
// while a disc (with its decode-ahead and audio threads) is open. Elsewhere unloading
// stops those threads itself, and this does nothing.
void holdThisLibrary(bool hold);
// Whether the library holds itself loaded now.
bool thisLibraryHeld();

}  // namespace kestrum
