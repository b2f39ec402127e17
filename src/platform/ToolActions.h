#pragma once
// Where the configuration window finds the track compression tool. The tool registers its
// two operations here when the library loads; the window's ten Compress and Decompress
// buttons call them with their row's extension (".ebz", ".elzma", ".secm", ".elzo", ".ez").
#include <functional>
#include <string>

namespace kestrum {

struct ToolActions {
  std::function<void(const std::string& extension)> compress;
  std::function<void(const std::string& extension)> decompress;
};

// The process-wide registration; both functions are empty until the tool registers.
ToolActions& toolActions();

}  // namespace kestrum
