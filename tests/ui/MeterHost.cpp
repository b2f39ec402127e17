// Runs the FLTK progress meter the way the compression tool does: a loop that sets the
// progress and stops once the meter is no longer shown.
//   kestrum_meter_host SECONDS   (the run takes that long unless cancelled)
// Prints "cancelled at P" or "finished", P being the progress last set, in percent.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/fltk/FltkDialogs.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  if (!kestrum::fltkDisplayReady()) {
    std::printf("no display\n");
    return 2;
  }
  auto dialogs = kestrum::makeFltkDialogs();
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
