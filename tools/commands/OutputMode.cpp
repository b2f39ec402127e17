/*
 * Flushes what was already printed, then points stdout at the null device, or closes it if that
 * fails.
 */
#include "commands/OutputMode.h"

#include <cstdio>

namespace kestrum::cli {

void silenceStandardOutput() {
#ifdef _WIN32
  const char* const nullDevice = "NUL";
#else
  const char* const nullDevice = "/dev/null";
#endif
  std::fflush(stdout);
  if (!std::freopen(nullDevice, "w", stdout)) std::fclose(stdout);
}

}  // namespace kestrum::cli
