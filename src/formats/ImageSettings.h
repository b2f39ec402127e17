#pragma once
// What opening an image takes from its caller's settings: a value, never a global.
#include <string>
#include <vector>

namespace kestrum {

struct ImageSettings {
  // Folders where the parent of a child CHD is looked for, after the child's own folder
  // ("chdparents").
  std::vector<std::string> chdParentFolders;
};

}  // namespace kestrum
