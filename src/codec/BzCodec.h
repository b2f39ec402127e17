#pragma once
// ".ebz": ECM, then bzip2 with 100k blocks; a helper thread may restore half a block.
#include "codec/FormatCodec.h"

namespace kestrum {

class BzCodec final : public FormatCodec {
 public:
  constexpr BzCodec() : FormatCodec(bzCompressBlock) {}
  void decode(BlockStreamState& state, uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize,
              BlockStreamDecoder::Progress& progress, BlockStreamDecoder::Helper* helper) const override;
  bool takesHelp() const override { return true; }

 private:
  bool restoreEcm(blockcodec::Workspace& memory, const uint8_t* packed, uint32_t packedSize, uint8_t* ecm,
                  uint32_t capacity, uint32_t& ecmSize) const override;
};

extern const BzCodec kBzCodec;

}  // namespace kestrum
