#include <dlfcn.h>

#include <FL/Fl.H>

#include "platform/WindowedDialogs.h"

namespace kestrum {

void keepToolkitLoaded() {
  // The file FLTK was loaded from, found by one of its functions: opened once more, never to
  // be unloaded, it keeps its one set-up for the process.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&Fl::run), &info) == 0 || !info.dli_fname) return;
  if (void* handle = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) ::dlclose(handle);
}

}  // namespace kestrum
