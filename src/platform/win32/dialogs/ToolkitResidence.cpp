#include "platform/WindowedDialogs.h"

namespace kestrum {

// The Win32 windows are the system's own: nothing is set up per load of the plug-in.
void keepToolkitLoaded() {}

}  // namespace kestrum
