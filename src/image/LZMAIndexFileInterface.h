#pragma once
// ".elzma" tracks: blocks of 200 sectors, ECM, then LZMA.
#include "image/FormatFileInterface.h"

namespace kestrum {

class LZMAIndexFileInterface : public FormatFileInterface<BlockFormat::elzma, site::elzmaIndex> {};

}  // namespace kestrum
