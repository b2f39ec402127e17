/*
 * Opens the image with read-ahead off, leaving the other drive settings at their defaults.
 */
#include "commands/OnePassDisc.h"

namespace kestrum::cli {

std::unique_ptr<Disc> openOnePass(const std::string& name, std::size_t disc) {
  DriveSettings settings;
  settings.readAhead = false;
  ImageSettings image;
  image.playlistDisc = disc;
  return Disc::open(name, settings, image);
}

}  // namespace kestrum::cli
