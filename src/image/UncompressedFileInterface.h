#pragma once
// Plain images: sectors stored back to back, the sector of disc time t at byte
// (t.absoluteFrame - 150) x 2352. The window holds the 50 sectors from the one asked for.
#include <string>
#include <vector>

#include "image/FileInterface.h"

namespace kestrum {

class UncompressedFileInterface : public FileInterface {
 public:
  UncompressedFileInterface() : FileInterface(50) {}
  // An image made of several files laid end to end, in this order.
  void openFiles(const std::vector<std::string>& names) { openParts(names); }

 protected:
  void seekUnbuffered(const CDTime& t) override;
};

}  // namespace kestrum
