#pragma once
// How a drive keeps and reads ahead the sectors of a disc: a value made by whoever makes the
// drive (the plug-in from its settings, the tool, a test), never read from a global.
#include <cstdint>

namespace kestrum {

struct DriveSettings {
  // Sectors kept beside the runs the read-ahead holds, least recently used first out ("cachesize"
  // with "cachemode" new); 0 keeps only the read-ahead's runs.
  uint32_t cacheSectors = 0;
  // Decode the whole disc into memory in the background after open ("preload"), when it
  // takes at most preloadLimitBytes; a larger disc is read as without preload, and said so.
  // The read-ahead's thread does it: without readAhead there is no preload.
  bool preload = false;
  uint64_t preloadLimitBytes = 0;
  // Read ahead on a thread of the drive's own; off for one-pass readers (hash, verify) that
  // read every sector once in order on their own thread anyway.
  bool readAhead = true;
};

}  // namespace kestrum
