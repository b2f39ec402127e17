#pragma once
// ".ez" tracks: blocks of 100 sectors, ECM, then zlib.
#include "image/FormatFileInterface.h"

namespace kestrum {

class ZTableFileInterface : public FormatFileInterface<BlockFormat::ez, site::ezIndex> {};

}  // namespace kestrum
