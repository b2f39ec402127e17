/*
 * Packs a block in two steps, ECM first and LZO1X-1 over that stream, and unpacks it in reverse.
 * The packed data carries no length of its own, so unpacking sizes its buffer for the largest ECM
 * stream a block may have.
 */
#include <lzo/lzo1x.h>

#include <algorithm>

#include "codec/BlockCodec.h"
#include "codec/BlockCodecSupport.h"

namespace kestrum {

using namespace blockcodec;

namespace {

bool lzoReady() {
  // A local static runs lzo_init once, even when several threads arrive together, and keeps the
  // result.
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

// LZO1X-1 does not bound its output: incompressible input grows by up to a sixteenth
// plus 67 bytes, so it compresses into a scratch buffer that always suffices.
constexpr uint32_t worstCase(uint32_t size) { return size + size / 16 + 64 + 3; }

}  // namespace

void lzoCompressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) {
  uint32_t ecmSize = packedSize;
  auto ecm = scratch(ecmSize);
  ecmEncode(raw, rawSize, ecm.get(), ecmSize, site::elzoEcmEncode);
  // An ecmSize of 1600 gives 1600 + 100 + 67 = 1767 bytes.
  auto out = scratch(worstCase(ecmSize));
  auto work = scratch(LZO1X_1_MEM_COMPRESS);
  lzo_uint size = 0;
  if (!lzoReady() || lzo1x_1_compress(ecm.get(), ecmSize, out.get(), &size, work.get()) != LZO_E_OK ||
      size > packedSize)
    throwError(site::elzoCompress, "LZOCompress error");
  std::copy(out.get(), out.get() + size, packed);
  packedSize = static_cast<uint32_t>(size);
}

void lzoDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) {
  auto ecm = scratch(ecmCapacity(kLzoBlockCodec.sectorsPerBlock));
  // Capacity on entry, decoded length on return; the safe variant fails rather than write past it.
  lzo_uint ecmSize = ecmCapacity(kLzoBlockCodec.sectorsPerBlock);
  if (!lzoReady() || lzo1x_decompress_safe(packed, packedSize, ecm.get(), &ecmSize, nullptr) != LZO_E_OK)
    throwError(site::elzoDecompress, "LZODecompress error");
  ecmDecode(ecm.get(), static_cast<uint32_t>(ecmSize), raw, rawSize, site::elzoEcmDecode);
}

}  // namespace kestrum
