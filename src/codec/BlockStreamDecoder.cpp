#include "codec/BlockStreamDecoder.h"

#include "codec/BlockCodecSupport.h"
#include "codec/BlockStreamState.h"
#include "codec/CompressedFormats.h"

namespace kestrum {

using namespace blockcodec;

BlockStreamDecoder::BlockStreamDecoder(BlockFormat format)
    : format_(format),
      state_(std::make_unique<BlockStreamState>(ecmCapacity(compressedFormat(format).sectorsPerBlock()),
                                                takesHelp(format), compressedFormat(format).decodeErrors)) {}

BlockStreamDecoder::~BlockStreamDecoder() = default;

bool BlockStreamDecoder::takesHelp(BlockFormat format) { return compressedFormat(format).codec->takesHelp(); }

void BlockStreamDecoder::decode(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize,
                                Progress& progress, Helper* helper) {
  state_->ecmDecoder.start(raw, rawSize);
  compressedFormat(format_).codec->decode(*state_, raw, packed, packedSize, rawSize, progress, helper);
}

}  // namespace kestrum
