#pragma once
// The dialogs of the system's own window toolkit: FLTK on Linux, the Win32 API on Windows.
// Built into the plug-in only; the core sees the Dialogs seam.
#include <memory>

#include "platform/Dialogs.h"

namespace kestrum {

std::unique_ptr<Dialogs> makeWindowedDialogs();

// Called as the plug-in is loaded, windows or not: a toolkit that sets itself up when it is
// loaded and never frees that (FLTK 1.3's display device, about 1.8 KB) stays loaded for the
// rest of the process, so that a host that loads and unloads the plug-in again and again
// does not lose that much each time.
void keepToolkitLoaded();

}  // namespace kestrum
