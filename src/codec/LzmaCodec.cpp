#include "codec/LzmaCodec.h"

#include "base/ByteOrder.h"
#include "codec/BlockStreamState.h"
#include "codec/CodecMemory.h"
#include "codec/LzmaLib.h"

namespace kestrum {

const LzmaCodec kLzmaCodec;

namespace {

// Stored: the ECM stream's length, the five property bytes, raw LZMA data.
constexpr uint32_t kHeader = 4 + kLzmaPropsSize;

}  // namespace

void LzmaCodec::decode(BlockStreamState& s, uint8_t*, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize,
                       BlockStreamDecoder::Progress& progress, BlockStreamDecoder::Helper*) const {
  if (packedSize < kHeader || le32(packed) > s.ecm.size()) s.codecFailed();
  const uint32_t ecmSize = le32(packed);
  if (packedSize - kHeader < 5) s.codecFailed();  // less than the range coder's start
  if (LzmaDec_AllocateProbs(&s.lzma, packed + 4, 5, &s.lzmaAlloc) != SZ_OK) s.codecFailed();
  s.lzma.dic = s.ecm.data();
  s.lzma.dicBufSize = ecmSize;
  LzmaDec_Init(&s.lzma);
  const uint8_t* in = packed + kHeader;
  SizeT inLeft = packedSize - kHeader;
  // At least one step, even for a stream of no bytes: the range coder's start is checked
  // then, as the one-shot codec checks it.
  do {
    const SizeT limit = ecmSize - s.lzma.dicPos > kStreamPiece ? s.lzma.dicPos + kStreamPiece : ecmSize;
    SizeT inUsed = inLeft;
    ELzmaStatus status;
    const SRes result = LzmaDec_DecodeToDic(&s.lzma, limit, in, &inUsed, LZMA_FINISH_ANY, &status);
    in += inUsed;
    inLeft -= inUsed;
    if (result != SZ_OK || status == LZMA_STATUS_NEEDS_MORE_INPUT) s.codecFailed();
    // The stream says it ended before the length it was stored with.
    if (s.lzma.dicPos < limit) s.codecFailed();
    s.ecmStep(static_cast<uint32_t>(s.lzma.dicPos), false, progress);
  } while (s.lzma.dicPos < ecmSize);
  s.finish(ecmSize, rawSize, progress);
  // LZMA data left over: the block ran into the next one (checked after the ECM step, as
  // the one-shot codec does).
  if (inLeft != 0) s.codecFailed();
}

bool LzmaCodec::restoreEcm(blockcodec::Workspace& memory, const uint8_t* packed, uint32_t packedSize, uint8_t* ecm,
                           uint32_t capacity, uint32_t& ecmSize) const {
  if (packedSize < kHeader) return false;
  ecmSize = le32(packed);
  if (ecmSize > capacity) return false;
  size_t outSize = ecmSize, inSize = packedSize - kHeader;
  return lzmaUncompress(ecm, &outSize, packed + kHeader, &inSize, packed + 4, &memory.arena) == 0 &&
         outSize == ecmSize && inSize == packedSize - kHeader;
}

}  // namespace kestrum
