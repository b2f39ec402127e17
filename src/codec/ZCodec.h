/*
 * Joins the ez compressor to its decoders. Both decode and restoreEcm inflate the block in one
 * call, the first with the stream state's decoder and buffer, the second with the workspace's
 * decoder and the caller's buffer.
 */
#pragma once
// ".ez": ECM, then zlib deflate level 4.
#include "codec/FormatCodec.h"

namespace kestrum {

class ZCodec final : public FormatCodec {
 public:
  constexpr ZCodec() : FormatCodec(zCompressBlock) {}
  void decode(BlockStreamState& state, uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize,
              BlockStreamDecoder::Progress& progress, BlockStreamDecoder::Helper* helper) const override;

 private:
  bool restoreEcm(blockcodec::Workspace& memory, const uint8_t* packed, uint32_t packedSize, uint8_t* ecm,
                  uint32_t capacity, uint32_t& ecmSize) const override;
};

extern const ZCodec kZCodec;

}  // namespace kestrum
