#pragma once
// How the kestrum command stops on SIGINT, SIGTERM and SIGHUP: the first signal sets
// cli::interrupted, which the commands check to stop cleanly (removing what they were
// writing). A command busy inside one long step may not look at it soon enough; then, once
// the grace period has passed (not counting the time its threads waited for a processor on
// a loaded machine, up to four times the grace in all), the temporaries this process has open
// are removed and the process ends with status 130. A second signal ends it at once.
#include <chrono>

namespace kestrum::cli {

void stopOnSignals(std::chrono::milliseconds grace = std::chrono::milliseconds(700));

}  // namespace kestrum::cli
