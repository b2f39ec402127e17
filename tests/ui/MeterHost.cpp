// Runs the FLTK progress meter the way the compression tool does: a loop that sets the
// progress and stops once the meter is no longer shown.
//   kestrum_meter_host SECONDS   (the run takes that long unless cancelled)
// Prints "cancelled at P" or "finished", P being the progress last set, in percent.
//   kestrum_meter_host box message|alert TEXT
// Shows the plug-in's message or alert box with TEXT, as a picture to compare others with.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/fltk/FltkDialogs.h"

int main(int argc, char** argv) {
  if (!kestrum::fltkDisplayReady()) {
    std::printf("no display\n");
    return 2;
  }
  auto dialogs = kestrum::makeFltkDialogs();
  if (argc == 4 && std::string(argv[1]) == "box") {
    if (std::string(argv[2]) == "alert") {
      dialogs->alert(argv[3]);
    } else {
      dialogs->message(argv[3]);
    }
    return 0;
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  auto meter = dialogs->progress("Compressing...", "Performing operation...");
  const int steps = 10000;
  int i = 0;
  for (; i <= steps && meter->shown(); ++i) {
    meter->setProgress(static_cast<float>(i) / steps);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds / steps));
  }
  if (meter->shown()) {
    std::printf("finished\n");
  } else {
    std::printf("cancelled at %d\n", (i - 1) * 100 / steps);
  }
  return 0;
}
