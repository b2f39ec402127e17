#pragma once
// ".elzo" tracks: blocks of 50 sectors, ECM, then LZO1X-1.
#include "image/FormatFileInterface.h"

namespace kestrum {

using LZOIndexFileInterface = FormatFileInterface<BlockFormat::elzo>;

}  // namespace kestrum
