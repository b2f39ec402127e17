#include "StopSignals.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "TerminalDialogs.h"
#include "platform/OpenTemporaries.h"

namespace kestrum::cli {

void stopOnSignals(std::chrono::milliseconds grace) {
  catchInterrupts();
  // A thread of its own, since a signal handler may do next to nothing; it looks at the flag
  // often enough to keep the promise of stopping within a second.
  std::thread([grace] {
    while (!interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(grace);
    removeOpenTemporaries();
    std::fputs("kestrum: interrupted\n", stderr);
    std::fflush(nullptr);
    std::_Exit(130);
  }).detach();
}

}  // namespace kestrum::cli
