#pragma once
// ".elzma" tracks: blocks of 200 sectors, ECM, then LZMA.
#include "image/FormatFileInterface.h"

namespace kestrum {

using LZMAIndexFileInterface = FormatFileInterface<BlockFormat::elzma>;

}  // namespace kestrum
