#pragma once
// Error detection and correction codes of a raw CD-ROM sector.
#include <cstdint>

namespace kestrum::e2e {

// Completes a raw 2352-byte Mode 2 Form 1 sector whose sync pattern, header, subheader and
// 2048 data bytes are set: writes its EDC (bytes 2072..2075) and its P and Q parity
// (bytes 2076..2351). The one place where the disc builder gets EDC/ECC from.
void finishMode2Form1(uint8_t* sector);

}  // namespace kestrum::e2e
