#pragma once
// The tracks of a disc as a CD CHD lays them out, and their CHT2 metadata as chdman createcd
// writes it for a sheet: each track from the first sector of its pregap (INDEX 00) where the
// image holds one, padded to 4 frames, typed as the sheet types it (MODE1/2352, MODE2/2352,
// AUDIO; a CloneCD control file's MODE=), with a PREGAP the sheet gives that is not in the
// image named but not stored. A disc without a sheet is one Mode 2 track (an ISO image one
// MODE1 track of its 2048-byte sectors, as chdman writes it); a CHD keeps its own
// track types, read off each data track's first sector.
#include <cstdint>
#include <string>
#include <vector>

#include "chd/ChdMetadata.h"
#include "drive/Disc.h"

namespace kestrum::chd {

struct TrackLayout {
  uint32_t firstSector = 0;  // on the disc, counted from 00:02:00
  // Its metadata: frames the sectors stored for the track, its stored pregap included (those
  // before INDEX 01 in storedPregap); pregap the stored one, or else one the sheet gives
  // (PREGAP) that the image does not hold; type MODE1 for an ISO image (2048 bytes of data a
  // frame); subchannel cooked (SUBTYPE RW) when 96 bytes are stored per frame.
  ChdTrack track;
};

// Raises Exception when the disc has a track the CHD cannot hold (one of no sectors).
std::vector<TrackLayout> layoutTracks(Disc& disc, bool subchannel);

}  // namespace kestrum::chd
