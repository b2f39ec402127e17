// The plug-in's exported entry points: decode the host's arguments, call the open disc,
// encode the answer, and never let an exception reach the host.
#include <cstdint>

#include "platform/Dialogs.h"
#include "platform/fltk/FltkDialogs.h"
#include "ui/Settings.h"

#define KESTRUM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Runs when the host loads the library, before any export can be called.
__attribute__((constructor)) void onLibraryLoad() {
  kestrum::Settings::load();
  if (!kestrum::headlessEnvironment()) kestrum::installDialogs(kestrum::makeFltkDialogs());
}
}  // namespace

KESTRUM_EXPORT const char* PSEgetLibName() { return "KestrumCDR Image Driver"; }
KESTRUM_EXPORT int32_t PSEgetLibType() { return 1; }
KESTRUM_EXPORT int32_t PSEgetLibVersion() { return 65800; }  // 1.1.8
