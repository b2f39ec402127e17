#include "codec/BzCodec.h"

#include <bzlib.h>

#include "codec/BlockStreamState.h"
#include "codec/BzipBlockRuns.h"
#include "codec/CodecMemory.h"

namespace kestrum {

using blockcodec::Arena;

const BzCodec kBzCodec;

void BzCodec::decode(BlockStreamState& s, uint8_t*, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize,
                     BlockStreamDecoder::Progress& progress, BlockStreamDecoder::Helper* helper) const {
  if (helper) {
    if (const auto restored = s.restoreSplit(packed, packedSize, *helper)) {
      s.finish(*restored, rawSize, progress);
      return;
    }
  }
  s.arena.reset();
  bz_stream bz{};
  bz.bzalloc = Arena::bzipTake;
  bz.bzfree = Arena::bzipGive;
  bz.opaque = &s.arena;
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) s.codecFailed();
  // Ended on every way out, also when the caller stops the decoding from its progress; the
  // arena then grows to what this block took, so the next block is served from it alone.
  struct End {
    bz_stream& stream;
    Arena& arena;
    ~End() {
      BZ2_bzDecompressEnd(&stream);
      arena.reset();
    }
  } end{bz, s.arena};
  bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(packed));
  bz.avail_in = packedSize;
  uint32_t produced = 0;
  const auto capacity = static_cast<uint32_t>(s.ecm.size());
  bool ok = false;
  for (;;) {
    bz.next_out = reinterpret_cast<char*>(s.ecm.data() + produced);
    bz.avail_out = capacity - produced < kStreamPiece ? capacity - produced : kStreamPiece;
    const unsigned asked = bz.avail_out;
    const int result = BZ2_bzDecompress(&bz);
    produced += asked - bz.avail_out;
    if (result == BZ_STREAM_END) {
      // Bytes after the stream's end: the block ran into the next one.
      ok = bz.avail_in == 0;
      break;
    }
    // As BZ2_bzBuffToBuffDecompress: any error; the output full before the end; the input
    // used up before it.
    if (result != BZ_OK || produced == capacity || (bz.avail_in == 0 && bz.avail_out != 0)) break;
    s.ecmStep(produced, false, progress);
  }
  if (!ok) s.codecFailed();
  s.finish(produced, rawSize, progress);
}

bool BzCodec::restoreEcm(blockcodec::Workspace& memory, const uint8_t* packed, uint32_t packedSize, uint8_t* ecm,
                         uint32_t capacity, uint32_t& ecmSize) const {
  return restoreBzipStream(packed, packedSize, ecm, capacity, ecmSize, memory.arena);
}

}  // namespace kestrum
