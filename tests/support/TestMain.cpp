// Every test program runs headless, with a settings file of its own that starts empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/HeadlessDialogs.h"
#include "support/TempDir.h"
#include "platform/Settings.h"

int main(int argc, char** argv) {
  ::setenv("KESTRUMCDR_HEADLESS", "1", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);  // never the machine's real sound card
  kestrum::test::TempDir settingsFolder;
  const std::string settings = settingsFolder.file("settings.ini");
  ::setenv("KESTRUMCDR_SETTINGS", settings.c_str(), 1);
  kestrum::Settings::reset();
  kestrum::Settings::load();
  if (auto* headless = kestrum::headlessDialogs()) headless->quiet = std::getenv("KESTRUM_TEST_VERBOSE") == nullptr;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
