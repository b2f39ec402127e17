#include "codec/EcmCodec.h"

#include "codec/BlockLength.h"
#include "codec/BlockStreamState.h"

namespace kestrum {

const EcmCodec kEcmCodec;

void EcmCodec::decode(BlockStreamState& s, uint8_t*, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize,
                      BlockStreamDecoder::Progress& progress, BlockStreamDecoder::Helper*) const {
  // The stored block is the ECM stream; pieces only so that progress is told early.
  for (uint32_t available = 0; available < packedSize;) {
    available = packedSize - available > kStreamPiece ? available + kStreamPiece : packedSize;
    const int status = s.ecmDecoder.decode(packed, available, available == packedSize);
    if (status != EcmStreamDecoder::kRunning && status != 0) break;
    progress.ready(s.ecmDecoder.produced());
    if (status == 0) break;
  }
  if (s.ecmDecoder.status() != 0 || s.ecmDecoder.consumed() != packedSize) s.ecmFailed();
  rawSize = s.ecmDecoder.produced();
}

std::optional<uint32_t> EcmCodec::restoredLength(const uint8_t* packed, uint32_t packedSize, uint32_t) const {
  return ecmRestoredLength(packed, packedSize);
}

bool EcmCodec::restoreEcm(blockcodec::Workspace&, const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t&) const {
  return false;  // never asked: the stored block is the ECM stream
}

}  // namespace kestrum
