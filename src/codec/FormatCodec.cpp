/*
 * Finds a block's restored length by unpacking its ECM stream and reading that, without rebuilding
 * the sectors.
 */
#include "codec/FormatCodec.h"

#include "codec/BlockLength.h"
#include "codec/CodecMemory.h"

namespace kestrum {

std::optional<uint32_t> FormatCodec::restoredLength(const uint8_t* packed, uint32_t packedSize,
                                                    uint32_t ecmCapacity) const {
  // ecm points into this leased workspace, so the lease must last until ecmRestoredLength has
  // returned.
  blockcodec::WorkspaceLease memory;
  uint8_t* ecm = memory->ecm.get(ecmCapacity);
  uint32_t ecmSize = 0;
  if (!restoreEcm(*memory, packed, packedSize, ecm, ecmCapacity, ecmSize)) return std::nullopt;
  return ecmRestoredLength(ecm, ecmSize);
}

}  // namespace kestrum
