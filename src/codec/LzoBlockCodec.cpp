#include <lzo/lzo1x.h>

#include <algorithm>

#include "codec/CompressedFormats.h"
#include "codec/BlockCodecSupport.h"
#include "codec/CodecMemory.h"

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
  WorkspaceLease memory;
  uint32_t ecmSize = packedSize;
  uint8_t* ecm = memory->ecm.get(ecmSize);
  ecmEncode(raw, rawSize, ecm, ecmSize, site::elzoEcmEncode);
  uint8_t* out = memory->out.get(worstCase(ecmSize));
  uint8_t* work = memory->work.get(LZO1X_1_MEM_COMPRESS);
  lzo_uint size = 0;
  if (!lzoReady() || lzo1x_1_compress(ecm, ecmSize, out, &size, work) != LZO_E_OK || size > packedSize)
    throwError(site::elzoCompress, "LZOCompress error");
  std::copy(out, out + size, packed);
  packedSize = static_cast<uint32_t>(size);
}

void lzoDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) {
  WorkspaceLease memory;
  lzo_uint ecmSize = ecmCapacity(compressedFormat(BlockFormat::elzo).sectorsPerBlock());
  uint8_t* ecm = memory->ecm.get(ecmSize);
  // Input left over after the stream's end marker is refused too (LZO_E_INPUT_NOT_CONSUMED):
  // it means the index let the block run into the next one.
  if (!lzoReady() || lzo1x_decompress_safe(packed, packedSize, ecm, &ecmSize, nullptr) != LZO_E_OK)
    throwError(site::elzoDecompress, "LZODecompress error");
  ecmDecode(ecm, static_cast<uint32_t>(ecmSize), raw, rawSize, site::elzoEcmDecode);
}

}  // namespace kestrum
