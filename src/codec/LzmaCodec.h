/*
 * Couples the elzma block compressor, handed to the base class as a function, with two ways back:
 * decode restores a block step by step and reports progress, while restoreEcm yields the ECM
 * stream in one call.
 */
#pragma once
// ".elzma": ECM, then raw LZMA level 9 behind a 9-byte header.
#include "codec/FormatCodec.h"

namespace kestrum {

class LzmaCodec final : public FormatCodec {
 public:
  constexpr LzmaCodec() : FormatCodec(lzmaCompressBlock) {}
  void decode(BlockStreamState& state, uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize,
              BlockStreamDecoder::Progress& progress, BlockStreamDecoder::Helper* helper) const override;

 private:
  bool restoreEcm(blockcodec::Workspace& memory, const uint8_t* packed, uint32_t packedSize, uint8_t* ecm,
                  uint32_t capacity, uint32_t& ecmSize) const override;
};

extern const LzmaCodec kLzmaCodec;

}  // namespace kestrum
