/*
 * Binds the elzo compressor to its two decoding paths, adding no fields of its own. decode works
 * in the stream state's buffers and reports progress; restoreEcm writes the ECM stream to the
 * caller's buffer.
 */
#pragma once
// ".elzo": ECM, then LZO1X-1.
#include "codec/FormatCodec.h"

namespace kestrum {

class LzoCodec final : public FormatCodec {
 public:
  constexpr LzoCodec() : FormatCodec(lzoCompressBlock) {}
  void decode(BlockStreamState& state, uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize,
              BlockStreamDecoder::Progress& progress, BlockStreamDecoder::Helper* helper) const override;

 private:
  bool restoreEcm(blockcodec::Workspace& memory, const uint8_t* packed, uint32_t packedSize, uint8_t* ecm,
                  uint32_t capacity, uint32_t& ecmSize) const override;
};

extern const LzoCodec kLzoCodec;

}  // namespace kestrum
