/*
 * Joins a format's codec to the working state that is kept from block to block. Each decode call
 * first points the ECM decoder at the caller's output, then hands control to the row's codec.
 */
#include "codec/BlockStreamDecoder.h"

#include "codec/BlockCodecSupport.h"
#include "codec/BlockStreamState.h"
#include "codec/CompressedFormats.h"

namespace kestrum {

using namespace blockcodec;

BlockStreamDecoder::BlockStreamDecoder(const CompressedFormat& row)
    : row_(row),
      state_(std::make_unique<BlockStreamState>(ecmCapacity(row.sectorsPerBlock()), row.codec->takesHelp(),
                                                row.decodeErrors)) {}

BlockStreamDecoder::BlockStreamDecoder(BlockFormat format) : BlockStreamDecoder(compressedFormat(format)) {}

BlockStreamDecoder::~BlockStreamDecoder() = default;

BlockFormat BlockStreamDecoder::format() const { return row_.format; }

void BlockStreamDecoder::decode(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize,
                                Progress& progress, Helper* helper) {
  // Must come before the codec's step: rawSize still holds the capacity here, and is the restored
  // length on return.
  state_->ecmDecoder.start(raw, rawSize);
  row_.codec->decode(*state_, raw, packed, packedSize, rawSize, progress, helper);
}

}  // namespace kestrum
