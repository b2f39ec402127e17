#include <zlib.h>

#include "codec/BlockCodec.h"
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
  z.zalloc = Arena::zlibTake;
  z.zfree = Arena::zlibGive;
  z.opaque = &memory->arena;
  if (deflateInit(&z, 4) != Z_OK) throwError(site::ezCompress, "ZCompress error");
  z.next_in = ecm;
  z.avail_in = ecmSize;
  z.next_out = packed;
  z.avail_out = packedSize;
  const int result = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (result != Z_STREAM_END) throwError(site::ezCompress, "ZCompress error");
  packedSize = static_cast<uint32_t>(z.total_out);
}

void zDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) {
  WorkspaceLease memory;
  const uint32_t capacity = ecmCapacity(kZBlockCodec.sectorsPerBlock);
  uint8_t* ecm = memory->ecm.get(capacity);
  // uncompress, with the library's state from the workspace.
  z_stream z{};
  z.zalloc = Arena::zlibTake;
  z.zfree = Arena::zlibGive;
  z.opaque = &memory->arena;
  if (inflateInit(&z) != Z_OK) throwError(site::ezDecompress, "ZDecompress error");
  z.next_in = const_cast<Bytef*>(packed);  // zlib does not write through it
  z.avail_in = packedSize;
  z.next_out = ecm;
  z.avail_out = capacity;
  const int result = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  // The stream must fill the stored block: bytes after its end mean the index let the
  // block run into the next one, whose sectors would be served in its place.
  if (result != Z_STREAM_END || z.avail_in != 0) throwError(site::ezDecompress, "ZDecompress error");
  ecmDecode(ecm, static_cast<uint32_t>(z.total_out), raw, rawSize, site::ezEcmDecode);
}

}  // namespace kestrum
