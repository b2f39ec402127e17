#include <cstring>

#include "base/ByteOrder.h"
#include "codec/CompressedFormats.h"
#include "codec/BlockCodecSupport.h"
#include "codec/CodecMemory.h"
#include "codec/LzmaLib.h"

namespace kestrum {

using namespace blockcodec;

namespace {

// Stored block: ECM stream length (4 bytes LE), the five property bytes, raw LZMA data.
constexpr uint32_t kHeaderSize = 4 + kLzmaPropsSize;

}  // namespace

void lzmaCompressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) {
  WorkspaceLease memory;
  uint32_t ecmSize = packedSize;
  uint8_t* ecm = memory->ecm.get(ecmSize);
  ecmEncode(raw, rawSize, ecm, ecmSize, site::elzmaEcmEncode);
  if (packedSize < kHeaderSize) throwError(site::elzmaCompress, "LZMACompress error");
  size_t size = packedSize - kHeaderSize;
  // Level 9, a dictionary as large as the stream, 64 fast bytes, the rest by default.
  if (lzmaCompress(packed + kHeaderSize, &size, ecm, ecmSize, packed + 4, 9, ecmSize, -1, -1, -1, 64, 2,
                   &memory->arena) != 0)
    throwError(site::elzmaCompress, "LZMACompress error");
  putLe32(packed, ecmSize);
  packedSize = static_cast<uint32_t>(size) + kHeaderSize;
}

void lzmaDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) {
  // A stored length beyond any block's stream is refused before anything is allocated.
  if (packedSize < kHeaderSize || le32(packed) > ecmCapacity(compressedFormat(BlockFormat::elzma).sectorsPerBlock()))
    throwError(site::elzmaDecompress, "LZMADecompress error");
  WorkspaceLease memory;
  const uint32_t ecmSize = le32(packed);
  uint8_t* ecm = memory->ecm.get(ecmSize);
  size_t outSize = ecmSize, inSize = packedSize - kHeaderSize;
  if (lzmaUncompress(ecm, &outSize, packed + kHeaderSize, &inSize, packed + 4, &memory->arena) != 0 ||
      outSize != ecmSize)
    throwError(site::elzmaDecompress, "LZMADecompress error");
  ecmDecode(ecm, ecmSize, raw, rawSize, site::elzmaEcmDecode);
  // The data must end with the stream of the length stored: LZMA data left over means the index
  // let the block run into the next one. Checked after the ECM step, so that a stored length
  // made smaller still shows as the cut ECM stream it gives.
  if (inSize != packedSize - kHeaderSize) throwError(site::elzmaDecompress, "LZMADecompress error");
}

}  // namespace kestrum
