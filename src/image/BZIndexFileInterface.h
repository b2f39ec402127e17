#pragma once
// ".ebz" tracks: blocks of 150 sectors, ECM, then bzip2.
#include "image/FormatFileInterface.h"

namespace kestrum {

class BZIndexFileInterface : public FormatFileInterface<BlockFormat::ebz, site::ebzIndex> {};

}  // namespace kestrum
