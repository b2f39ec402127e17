/*
 * Unpacks a whole LZO block through lzoRestore, which both entry points share. decode then passes
 * the finished ECM stream on in pieces and completes the block, while restoreEcm stops at the ECM
 * stream.
 */
#include "codec/LzoCodec.h"

#include <lzo/lzo1x.h>

#include "codec/BlockStreamState.h"

namespace kestrum {

const LzoCodec kLzoCodec;

namespace {

bool lzoRestore(const uint8_t* packed, uint32_t packedSize, uint8_t* ecm, uint32_t capacity, uint32_t& ecmSize) {
  // Runs once, at the first call, even with several threads; if it fails, each later block is
  // refused too.
  static const bool lzoReady = lzo_init() == LZO_E_OK;
  lzo_uint size = capacity;
  // size goes in as the capacity and comes out as the length; on failure ecmSize is left
  // untouched.
  if (!lzoReady || lzo1x_decompress_safe(packed, packedSize, ecm, &size, nullptr) != LZO_E_OK) return false;
  ecmSize = static_cast<uint32_t>(size);
  return true;
}

}  // namespace

void LzoCodec::decode(BlockStreamState& s, uint8_t*, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize,
                      BlockStreamDecoder::Progress& progress, BlockStreamDecoder::Helper*) const {
  // LZO has no streaming decoder, and is quick: the whole ECM stream first.
  uint32_t ecmSize = 0;
  if (!lzoRestore(packed, packedSize, s.ecm.data(), static_cast<uint32_t>(s.ecm.size()), ecmSize)) s.codecFailed();
  s.ecmInPieces(ecmSize, progress);
  s.finish(ecmSize, rawSize, progress);
}

bool LzoCodec::restoreEcm(blockcodec::Workspace&, const uint8_t* packed, uint32_t packedSize, uint8_t* ecm,
                          uint32_t capacity, uint32_t& ecmSize) const {
  return lzoRestore(packed, packedSize, ecm, capacity, ecmSize);
}

}  // namespace kestrum
