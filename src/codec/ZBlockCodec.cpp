/*
 * Packs a block by ECM encoding it into workspace memory and deflating the result, and unpacks it
 * by the reverse path. Either way the ECM stream lives in a leased buffer, and a failure is thrown
 * under its step's own site.
 */
#include <zlib.h>

#include "codec/CompressedFormats.h"
#include "codec/BlockCodecSupport.h"
#include "codec/CodecMemory.h"

namespace kestrum {

using namespace blockcodec;

void zCompressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) {
  WorkspaceLease memory;
  uint32_t ecmSize = packedSize;
  uint8_t* ecm = memory->ecm.get(ecmSize);
  ecmEncode(raw, rawSize, ecm, ecmSize, site::ezEcmEncode);
  // compress2 at level 4, with the library's state from the workspace.
  z_stream z{};
  // Set before deflateInit, which already allocates through these hooks.
  z.zalloc = Arena::zlibTake;
  z.zfree = Arena::zlibGive;
  z.opaque = &memory->arena;
  if (deflateInit(&z, 4) != Z_OK) throwError(site::ezCompress, "ZCompress error");
  z.next_in = ecm;
  z.avail_in = ecmSize;
  z.next_out = packed;
  z.avail_out = packedSize;
  const int result = deflate(&z, Z_FINISH);
  // Comes before the result check so that the state goes back to the arena on failure too.
  deflateEnd(&z);
  // A single Z_FINISH call returns Z_OK, not Z_STREAM_END, when packed is too small, so that also
  // counts as an error.
  if (result != Z_STREAM_END) throwError(site::ezCompress, "ZCompress error");
  packedSize = static_cast<uint32_t>(z.total_out);
}

void zDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) {
  WorkspaceLease memory;
  const uint32_t capacity = ecmCapacity(compressedFormat(BlockFormat::ez).sectorsPerBlock());
  uint8_t* ecm = memory->ecm.get(capacity);
  uint32_t ecmSize = 0;
  if (!memory->zlib.decode(packed, packedSize, ecm, capacity, ecmSize))
    throwError(site::ezDecompress, "ZDecompress error");
  ecmDecode(ecm, ecmSize, raw, rawSize, site::ezEcmDecode);
}

}  // namespace kestrum
