#include <bzlib.h>

#include "codec/CompressedFormats.h"
#include "codec/BlockCodecSupport.h"
#include "codec/CodecMemory.h"

namespace kestrum {

using namespace blockcodec;

namespace {

constexpr int kBlockSize100k = 1;
constexpr int kWorkFactor = 30;

// A stream whose state comes from the workspace.
bz_stream streamIn(Arena& arena) {
  bz_stream bz{};
  bz.bzalloc = Arena::bzipTake;
  bz.bzfree = Arena::bzipGive;
  bz.opaque = &arena;
  return bz;
}

}  // namespace

void bzCompressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) {
  WorkspaceLease memory;
  uint32_t ecmSize = packedSize;
  uint8_t* ecm = memory->ecm.get(ecmSize);
  ecmEncode(raw, rawSize, ecm, ecmSize, site::ebzEcmEncode);
  // BZ2_bzBuffToBuffCompress with block size 1, no diagnostics, work factor 30.
  bz_stream bz = streamIn(memory->arena);
  if (BZ2_bzCompressInit(&bz, kBlockSize100k, 0, kWorkFactor) != BZ_OK)
    throwError(site::ebzCompress, "BZCompress error");
  bz.next_in = reinterpret_cast<char*>(ecm);
  bz.avail_in = ecmSize;
  bz.next_out = reinterpret_cast<char*>(packed);
  bz.avail_out = packedSize;
  const int result = BZ2_bzCompress(&bz, BZ_FINISH);
  BZ2_bzCompressEnd(&bz);
  // Anything but the end of the stream: the output did not fit, or worse.
  if (result != BZ_STREAM_END) throwError(site::ebzCompress, "BZCompress error");
  packedSize = packedSize - bz.avail_out;
}

void bzDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) {
  WorkspaceLease memory;
  const uint32_t capacity = ecmCapacity(compressedFormat(BlockFormat::ebz).sectorsPerBlock());
  uint8_t* ecm = memory->ecm.get(capacity);
  // BZ2_bzBuffToBuffDecompress (small-memory mode off), which also refuses bytes after the
  // stream's end: they mean the index let the block run into the next one.
  bz_stream bz = streamIn(memory->arena);
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) throwError(site::ebzDecompress, "BZDecompress error");
  bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(packed));  // not written through
  bz.avail_in = packedSize;
  bz.next_out = reinterpret_cast<char*>(ecm);
  bz.avail_out = capacity;
  const int result = BZ2_bzDecompress(&bz);
  BZ2_bzDecompressEnd(&bz);
  if (result != BZ_STREAM_END || bz.avail_in != 0) throwError(site::ebzDecompress, "BZDecompress error");
  ecmDecode(ecm, capacity - bz.avail_out, raw, rawSize, site::ebzEcmDecode);
}

}  // namespace kestrum
