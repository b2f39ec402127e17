#pragma once
// ".secm" tracks: blocks of 50 sectors, ECM alone.
#include "image/FormatFileInterface.h"

namespace kestrum {

class ECMIndexFileInterface : public FormatFileInterface<BlockFormat::secm, site::secmIndex> {};

}  // namespace kestrum
