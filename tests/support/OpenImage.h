#pragma once
// Opens an image the way the plug-in does: reader by name, then the track list from the
// sheet beside it.
#include <memory>
#include <string>
#include <vector>

#include "disc/Track.h"
#include "image/FileInterface.h"

namespace kestrum::test {

struct OpenedImage {
  std::unique_ptr<FileInterface> reader;
  std::vector<Track> tracks;
  std::string extension;
};

OpenedImage openImage(const std::string& name);

// "nn start end length" per entry, lead-out first: a compact form to compare track lists.
std::string describe(const std::vector<Track>& tracks);

}  // namespace kestrum::test
