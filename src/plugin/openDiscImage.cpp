#include "plugin/openDiscImage.h"

#include "base/Exception.h"
#include "platform/Dialogs.h"
#include "platform/HostProgram.h"
#include "platform/SettingsBackend.h"
#include "plugin/CDInterface.h"
#include "platform/Settings.h"
#include "platform/SharedLibrary.h"

namespace kestrum {

namespace {

std::string askForImage() {
  if (!dialogs().interactive()) {
    // Nobody can answer a chooser here, and ending the host would lose the user's session.
    throwError(site::noImageToOpen, "No image to open: set autorun= to an image in " + settingsLocation());
  }
  for (;;) {
    const std::string& lastrun = Settings::values["lastrun"];
    if (auto picked = dialogs().chooseFile("Choose an image to run", kImagePattern, lastrun)) return *picked;
    const int answer = dialogs().choice(
        "You hit cancel or didn't pick a file.\nPick a different file? ('No' will end the program)", "No", "Yes");
    if (answer != 1) endHostProcess();
  }
}

}  // namespace

void openDiscImage() {
  closeDisc();
  std::string imageName = Settings::values["autorun"];
  if (imageName.empty()) imageName = askForImage();
  Settings::values["lastrun"] = imageName;
  Settings::save();
  openDisc = new CDInterface();
  holdThisLibrary(true);  // released by closeDisc
  try {
    openDisc->open(imageName, discSettingsFromSettings());
    openDisc->awaitHostAudio();
  } catch (...) {
    closeDisc();  // a half-built disc is never left for the exports to reach
    throw;
  }
}

}  // namespace kestrum
