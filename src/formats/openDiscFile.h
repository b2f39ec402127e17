#pragma once
// One data file of a sheet opened as the disc reads it: raw, an audio file, a whole-image
// .ecm or a compressed track, by the format the sheet's listing gives it.
#include <memory>

#include "formats/DiscFiles.h"
#include "formats/SectorSource.h"

namespace kestrum {

// Raises Exception naming the file and what is wrong.
std::unique_ptr<SectorSource> openDiscFile(const discfiles::DiscFile& file);

}  // namespace kestrum
