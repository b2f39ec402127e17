#pragma once
// ".ebz" tracks: blocks of 150 sectors, ECM, then bzip2.
#include "image/FormatFileInterface.h"

namespace kestrum {

using BZIndexFileInterface = FormatFileInterface<BlockFormat::ebz>;

}  // namespace kestrum
