/*
 * Keeps one set of names for the whole process behind a mutex, so that threads can add and drop
 * names while another empties the set.
 */
#include "platform/OpenTemporaries.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "platform/RegularFile.h"

namespace kestrum {

namespace {

struct Registry {
  std::mutex mutex;
  std::set<std::string> names;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

void noteTemporaryOpen(const std::string& name) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().names.insert(name);
}

void noteTemporaryGone(const std::string& name) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().names.erase(name);
}

size_t removeOpenTemporaries() {
  std::lock_guard<std::mutex> lock(registry().mutex);
  size_t removed = 0;
  for (const auto& name : registry().names) {
    std::string error;
    // Runs with the lock held: calling noteTemporaryGone from here would deadlock, and erasing
    // would upset the loop.
    if (removeFile(name, error)) ++removed;
  }
  registry().names.clear();
  return removed;
}

}  // namespace kestrum
