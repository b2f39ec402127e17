#include "StopSignals.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#ifdef __linux__
#include <dirent.h>
#endif

#include "TerminalDialogs.h"
#include "platform/OpenTemporaries.h"

namespace kestrum::cli {

namespace {

// The time each thread of this process has spent waiting for a processor (ready to run, but
// the machine busy with others), by thread; empty where the system does not tell.
std::map<long, std::chrono::nanoseconds> processorWaits() {
  std::map<long, std::chrono::nanoseconds> waits;
#ifdef __linux__
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks)) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      const std::string name = std::string("/proc/self/task/") + entry->d_name + "/schedstat";
      if (FILE* file = std::fopen(name.c_str(), "r")) {
        unsigned long long running = 0, waiting = 0;
        if (std::fscanf(file, "%llu %llu", &running, &waiting) == 2) {
          waits[std::strtol(entry->d_name, nullptr, 10)] = std::chrono::nanoseconds(waiting);
        }
        std::fclose(file);
      }
    }
    ::closedir(tasks);
  }
#endif
  return waits;
}

// The longest time one thread has waited for a processor since before.
std::chrono::nanoseconds longestWaitSince(const std::map<long, std::chrono::nanoseconds>& before) {
  std::chrono::nanoseconds longest{0};
  for (const auto& [thread, waited] : processorWaits()) {
    const auto it = before.find(thread);
    longest = std::max(longest, waited - (it == before.end() ? std::chrono::nanoseconds{0} : it->second));
  }
  return longest;
}

}  // namespace

void stopOnSignals(std::chrono::milliseconds grace) {
  catchInterrupts();
  // A thread of its own, since a signal handler may do next to nothing; it looks at the flag
  // often enough to keep the promise of stopping within a second.
  std::thread([grace] {
    while (!interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The grace is time the command could use to reach its next look at the flag and stop
    // by itself, telling what it stopped: on a loaded machine, the time a thread of it waited
    // for a processor does not count, up to four times the grace in all.
    const auto signalled = std::chrono::steady_clock::now();
    const auto before = processorWaits();
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const auto passed = std::chrono::steady_clock::now() - signalled;
      if (passed >= grace * 4 || passed - longestWaitSince(before) >= grace) break;
    }
    removeOpenTemporaries();
    std::fputs("kestrum: interrupted\n", stderr);
    std::fflush(nullptr);
    std::_Exit(130);
  }).detach();
}

}  // namespace kestrum::cli
