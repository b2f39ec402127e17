// The host's configuration, About, Test and information entry points. Nothing thrown
// inside may reach the host.
#include <cstdint>
#include <cstdio>

#include "platform/Dialogs.h"
#include "plugin/Export.h"
#include "ui/About.h"

KESTRUM_EXPORT int32_t KESTRUM_CALL CDRconfigure() {
  try {
    return kestrum::runConfiguration();
  } catch (...) {
    std::fprintf(stderr, "KestrumCDR: the configuration window failed\n");
    return -1;
  }
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CD_Configure() { return CDRconfigure(); }

KESTRUM_EXPORT void KESTRUM_CALL CDRabout() {
  try {
    kestrum::dialogs().message(kestrum::aboutText());
  } catch (...) {
  }
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CDRtest() {
  try {
    kestrum::dialogs().message("Aye Aye Captain!");
  } catch (...) {
  }
  return 0;
}

KESTRUM_EXPORT void KESTRUM_CALL CD_About(void* record) {
  if (record) kestrum::fillInformationRecord(static_cast<unsigned char*>(record));
}
