#pragma once
#include <cstdint>

#include "base/CDTime.h"

namespace kestrum {

// An entry of the track list. Entry 0 of a finished list is the lead-out (start = end =
// length = the first disc time after the last track); entry n is track n.
struct Track {
  int32_t number = 0;
  CDTime start;   // disc time of the track's INDEX 01 sector
  CDTime end;     // disc time of its last frame
  CDTime length;  // number of frames, held as a time
  CDTime index0;  // disc time of its INDEX 00 sector, where the sheet gives one
  bool audio = false;  // an audio track (else data)

  // The first sector of the pregap before INDEX 01: INDEX 00, else the track's start.
  CDTime pregapStart() const { return index0.isSet() && index0 < start ? index0 : start; }
};

}  // namespace kestrum
