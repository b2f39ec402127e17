#pragma once
// The names of the temporaries this process has open now, kept by TemporaryFile, so that a
// program that must end at once (the command line after a signal) can remove them first.
#include <cstddef>
#include <string>

namespace kestrum {

void noteTemporaryOpen(const std::string& name);
void noteTemporaryGone(const std::string& name);
// Removes every temporary still open; returns how many went. Where the system does not let
// an open file be removed (Windows), they stay until the next run removes them as stale.
size_t removeOpenTemporaries();

}  // namespace kestrum
