#pragma once
// ".secm" tracks: blocks of 50 sectors, ECM alone.
#include "image/FormatFileInterface.h"

namespace kestrum {

using ECMIndexFileInterface = FormatFileInterface<BlockFormat::secm>;

}  // namespace kestrum
