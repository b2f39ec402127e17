#pragma once
// ".ez" tracks: blocks of 100 sectors, ECM, then zlib.
#include "image/FormatFileInterface.h"

namespace kestrum {

using ZTableFileInterface = FormatFileInterface<BlockFormat::ez>;

}  // namespace kestrum
