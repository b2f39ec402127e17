#pragma once
// The dialogs of the system's own window toolkit: FLTK on Linux, the Win32 API on Windows.
// Built into the plug-in only; the core sees the Dialogs seam.
#include <memory>

#include "platform/Dialogs.h"

namespace kestrum {

std::unique_ptr<Dialogs> makeWindowedDialogs();

}  // namespace kestrum
