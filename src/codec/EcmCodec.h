/*
 * Adapts the ECM stream decoder to the common codec interface; the stored block already is the
 * stream, so decode and restoredLength read packed directly.
 */
#pragma once
// ".secm": the ECM stream alone.
#include "codec/FormatCodec.h"

namespace kestrum {

class EcmCodec final : public FormatCodec {
 public:
  constexpr EcmCodec() : FormatCodec(ecmCompressBlock) {}
  void decode(BlockStreamState& state, uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize,
              BlockStreamDecoder::Progress& progress, BlockStreamDecoder::Helper* helper) const override;
  // Replaces the base version, which would get false from restoreEcm here and so return no length;
  // ecmCapacity goes unused.
  std::optional<uint32_t> restoredLength(const uint8_t* packed, uint32_t packedSize,
                                         uint32_t ecmCapacity) const override;

 private:
  bool restoreEcm(blockcodec::Workspace& memory, const uint8_t* packed, uint32_t packedSize, uint8_t* ecm,
                  uint32_t capacity, uint32_t& ecmSize) const override;
};

extern const EcmCodec kEcmCodec;

}  // namespace kestrum
