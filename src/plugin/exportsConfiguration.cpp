// The host's configuration, About, Test and information entry points. Nothing thrown
// inside may reach the host. They touch the settings and windows, never the open disc, and
// do not take the disc's lock: a window's event loop runs inside them, and a host whose other
// thread goes on calling the disc's exports meanwhile must not wait on it.
#include <cstdint>

#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"
#include "plugin/Export.h"
#include "ui/About.h"

KESTRUM_EXPORT int32_t KESTRUM_CALL CDRconfigure() {
  return kestrum::callGuarded<int32_t>(kestrum::ErrorDisplay::logLine, -1, [] { return kestrum::runConfiguration(); });
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CD_Configure() { return CDRconfigure(); }

KESTRUM_EXPORT void KESTRUM_CALL CDRabout() {
  kestrum::callGuarded<int>(kestrum::ErrorDisplay::logLine, 0, [] {
    kestrum::dialogs().message(kestrum::aboutText());
    return 0;
  });
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CDRtest() {
  kestrum::callGuarded<int>(kestrum::ErrorDisplay::logLine, 0, [] {
    kestrum::dialogs().message("Aye Aye Captain!");
    return 0;
  });
  return 0;
}

KESTRUM_EXPORT void KESTRUM_CALL CD_About(void* record) {
  if (record) kestrum::fillInformationRecord(static_cast<unsigned char*>(record));
}
