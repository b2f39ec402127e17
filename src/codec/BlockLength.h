#pragma once
// How many bytes a stored block restores to, without restoring it: the general codec's step
// is run (the ECM stream is needed whole to be read), but the ECM stream's sectors are not
// rebuilt: its record headers are walked and their items counted. A reader learns the length
// of a track's last block this way at open for a fraction of a decode.
#include <cstdint>
#include <optional>

#include "codec/BlockCodec.h"

namespace kestrum {

// The bytes decompressBlock(format, ...) restores from the stored block, when the general
// codec restores an ECM stream whose headers describe it to its end marker and checksum,
// exactly filling the stream. Nothing otherwise: decompressBlock then says what is wrong. The
// stream's checksum is not compared (that needs the sectors): damage inside the items shows
// only when the block is decoded. Working memory is borrowed as the block codecs borrow it.
// The bytes an ECM stream of size bytes restores, from its record headers; nothing unless the
// stream is well formed to its checksum and ends there.
std::optional<uint32_t> ecmRestoredLength(const uint8_t* stream, uint32_t size);

struct CompressedFormat;
std::optional<uint32_t> restoredBlockLength(const CompressedFormat& row, const uint8_t* packed, uint32_t packedSize);
std::optional<uint32_t> restoredBlockLength(BlockFormat format, const uint8_t* packed, uint32_t packedSize);

}  // namespace kestrum
