#include "platform/ThreadPlacement.h"

namespace kestrum {

// Windows readies a woken thread on an idle processor of its own accord: nothing to steer.
ThreadPlacement::ThreadPlacement() = default;

void ThreadPlacement::keepOffCallersProcessor(std::thread&) const {}

void ThreadPlacement::restoreOnThisThread() const {}

}  // namespace kestrum
