#pragma once
// ".elzo" tracks: blocks of 50 sectors, ECM, then LZO1X-1.
#include "image/FormatFileInterface.h"

namespace kestrum {

class LZOIndexFileInterface : public FormatFileInterface<BlockFormat::elzo, site::elzoIndex> {};

}  // namespace kestrum
