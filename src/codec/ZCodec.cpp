#include "codec/ZCodec.h"

#include "codec/BlockStreamState.h"
#include "codec/CodecMemory.h"

namespace kestrum {

const ZCodec kZCodec;

void ZCodec::decode(BlockStreamState& s, uint8_t*, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize,
                    BlockStreamDecoder::Progress& progress, BlockStreamDecoder::Helper*) const {
  // libdeflate restores whole buffers only, and so fast that the whole ECM stream comes first.
  uint32_t ecmSize = 0;
  if (!s.zlib.decode(packed, packedSize, s.ecm.data(), static_cast<uint32_t>(s.ecm.size()), ecmSize)) s.codecFailed();
  s.ecmInPieces(ecmSize, progress);
  s.finish(ecmSize, rawSize, progress);
}

bool ZCodec::restoreEcm(blockcodec::Workspace& memory, const uint8_t* packed, uint32_t packedSize, uint8_t* ecm,
                        uint32_t capacity, uint32_t& ecmSize) const {
  return memory.zlib.decode(packed, packedSize, ecm, capacity, ecmSize);
}

}  // namespace kestrum
