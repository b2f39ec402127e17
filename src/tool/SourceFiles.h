#pragma once
// The files a disc's sources are read from, as --delete-source removes them once the new
// copy reads back identical: each source's data file, and for a compressed track its index
// too (game.bin.elzma.index). An older index shared by every format of the track
// (game.bin.track) goes only when no other compressed copy of that track is left beside it.
#include <string>
#include <vector>

#include "formats/SectorSource.h"

namespace kestrum {

std::vector<std::string> filesOfSource(const SectorSource& source);

}  // namespace kestrum
