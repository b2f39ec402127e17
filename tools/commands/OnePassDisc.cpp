#include "commands/OnePassDisc.h"

namespace kestrum::cli {

std::unique_ptr<Disc> openOnePass(const std::string& name) {
  DriveSettings settings;
  settings.readAhead = false;
  return Disc::open(name, settings);
}

}  // namespace kestrum::cli
