// The host's configuration, About, Test and information entry points, and the widget
// scheme the windows are drawn with. Nothing thrown inside may reach the host.
#include <FL/Fl.H>

#include <cstdint>
#include <cstdio>

#include "platform/Dialogs.h"
#include "ui/fltk/About.h"
#include "ui/fltk/ConfigurationWindow.h"

#define KESTRUM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Setting the scheme connects to no display; headless runs leave FLTK untouched all the same.
__attribute__((constructor)) void setWidgetScheme() {
  if (!kestrum::headlessEnvironment()) Fl::scheme("gtk+");
}
}  // namespace

KESTRUM_EXPORT int32_t CDRconfigure() {
  try {
    return kestrum::runConfiguration();
  } catch (...) {
    std::fprintf(stderr, "KestrumCDR: the configuration window failed\n");
    return -1;
  }
}

KESTRUM_EXPORT int32_t CD_Configure() { return CDRconfigure(); }

KESTRUM_EXPORT void CDRabout() {
  try {
    kestrum::dialogs().message(kestrum::aboutText());
  } catch (...) {
  }
}

KESTRUM_EXPORT int32_t CDRtest() {
  try {
    kestrum::dialogs().message("Aye Aye Captain!");
  } catch (...) {
  }
  return 0;
}

KESTRUM_EXPORT void CD_About(void* record) {
  if (record) kestrum::fillInformationRecord(static_cast<unsigned char*>(record));
}
