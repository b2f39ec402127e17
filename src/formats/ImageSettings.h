#pragma once
// What opening an image takes from its caller's settings: a value, never a global.
#include <cstddef>
#include <string>
#include <vector>

namespace kestrum {

struct ImageSettings {
  // Folders where the parent of a child CHD is looked for, after the child's own folder
  // ("chdparents").
  std::vector<std::string> chdParentFolders;
  // The disc of a playlist (or of a PBP of several discs) that opens, 0 for its first; past its
  // last: the first ("disc").
  std::size_t playlistDisc = 0;
};

}  // namespace kestrum
