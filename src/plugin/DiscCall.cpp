/*
 * Builds the one shared lock on first use, even when threads race.
 */
#include "plugin/DiscCall.h"

namespace kestrum {

std::recursive_mutex& discLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace kestrum
