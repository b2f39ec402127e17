#pragma once
// What the configuration window's Compress and Decompress buttons do, in either toolkit.
#include <functional>
#include <string>

namespace kestrum {

// Runs one of the compression tool's operations for a format's extension. Whatever it throws
// ends that run only and is shown here; the window stays open.
void runToolAction(const std::function<void(const std::string&)>& operation, const std::string& extension);

}  // namespace kestrum
