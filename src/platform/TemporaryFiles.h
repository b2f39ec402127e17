#pragma once
// Temporary files written beside an output and renamed over it when complete. Their names
// are the output's name + ".kestrum-" + six characters, and the process writing one holds
// a lock on it for as long as it is open: the system releases the lock when the process
// ends in any way, so a temporary that nobody holds locked is left over from a run that was
// killed, and can go.
#include <cstddef>
#include <string>

namespace kestrum {

// The marker between an output's name and the six characters of its temporary.
constexpr const char* kTemporaryMarker = ".kestrum-";

// Creates and locks a new temporary file for finalName, open for writing; its name goes to
// temporaryName. -1 with errno set when it cannot be created.
int createLockedTemporary(const std::string& finalName, std::string& temporaryName);
// Removes every temporary of finalName that no process holds locked; returns how many.
size_t removeStaleTemporaries(const std::string& finalName);
// name looks like a temporary of some output.
bool isTemporaryName(const std::string& name);

}  // namespace kestrum
