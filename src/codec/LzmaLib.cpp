/*
 * Wraps the LZMA SDK as one-shot calls and as a decoder that can be reused. The one-shot calls
 * take memory from the caller's arena when given one, else from malloc; LzmaDecoder uses malloc.
 * Lengths go in as sizes available and come back as bytes written or read.
 */
#include "codec/LzmaLib.h"

#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>

#include <cstdlib>
#include <new>
#include <stdexcept>

#include "codec/CodecMemory.h"

namespace kestrum {

namespace {

void* allocate(void*, size_t size) { return std::malloc(size); }
void release(void*, void* address) { std::free(address); }
ISzAlloc allocator = {allocate, release};

// The SDK hands its allocator back to each call: the arena sits right behind it.
struct ArenaAllocator {
  // Has to stay the first member: the SDK passes back the address of this ISzAlloc, and arenaTake
  // and arenaGive cast it to the whole ArenaAllocator.
  ISzAlloc functions;
  blockcodec::Arena* arena;
};

void* arenaTake(void* self, size_t size) { return static_cast<ArenaAllocator*>(self)->arena->take(size); }
void arenaGive(void* self, void* address) {
  if (address) static_cast<ArenaAllocator*>(self)->arena->give(address);
}

}  // namespace

int lzmaCompress(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t srcLen, uint8_t* outProps,
                 int level, uint32_t dictSize, int lc, int lp, int pb, int fb, int numThreads,
                 blockcodec::Arena* memory) {
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = level;
  props.dictSize = dictSize;
  props.lc = lc;
  props.lp = lp;
  props.pb = pb;
  props.fb = fb;
  props.numThreads = numThreads;
  SizeT propsSize = kLzmaPropsSize;
  SizeT length = *destLen;
  ArenaAllocator fromArena{{arenaTake, arenaGive}, memory};
  ISzAlloc* alloc = memory ? &fromArena.functions : &allocator;
  // The 0 leaves out the end marker, so whoever decodes must be told the unpacked length.
  const int res = LzmaEncode(dest, &length, src, srcLen, &props, outProps, &propsSize, 0, nullptr, alloc, alloc);
  *destLen = length;
  return res;
}

int lzmaUncompress(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t* srcLen, const uint8_t* props,
                   blockcodec::Arena* memory) {
  ELzmaStatus status;
  SizeT outLength = *destLen, inLength = *srcLen;
  ArenaAllocator fromArena{{arenaTake, arenaGive}, memory};
  // With LZMA_FINISH_ANY a full dest is a success even if input remains, so the caller has to
  // compare srcLen, as LzmaCodec::restoreEcm does.
  const int res = LzmaDecode(dest, &outLength, src, &inLength, props, kLzmaPropsSize, LZMA_FINISH_ANY, &status,
                             memory ? &fromArena.functions : &allocator);
  *destLen = outLength;
  *srcLen = inLength;
  return res;
}

struct LzmaDecoder::State {
  CLzmaDec decoder;
};

LzmaDecoder::LzmaDecoder(const uint8_t* props) : state_(std::make_unique<State>()) {
  LzmaDec_Construct(&state_->decoder);
  const int res = LzmaDec_AllocateProbs(&state_->decoder, props, kLzmaPropsSize, &allocator);
  if (res == SZ_ERROR_MEM) throw std::bad_alloc();
  if (res != SZ_OK) throw std::invalid_argument("LZMA properties");
}

LzmaDecoder::~LzmaDecoder() { LzmaDec_FreeProbs(&state_->decoder, &allocator); }

int LzmaDecoder::decode(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t* srcLen) {
  CLzmaDec& d = state_->decoder;
  if (*srcLen < kLzmaPropsSize) {  // less than the range coder's first bytes
    *destLen = 0;
    *srcLen = 0;
    return SZ_ERROR_INPUT_EOF;
  }
  d.dic = dest;
  d.dicBufSize = *destLen;
  // Puts dicPos back to 0 and has the probabilities reset, so nothing carries over from the
  // previous call.
  LzmaDec_Init(&d);
  ELzmaStatus status;
  SizeT inLength = *srcLen;
  const int res = LzmaDec_DecodeToDic(&d, *destLen, src, &inLength, LZMA_FINISH_ANY, &status);
  *destLen = d.dicPos;
  *srcLen = inLength;
  // The SDK reports SZ_OK when the input merely runs dry; without this a truncated stream would
  // pass as decoded.
  if (res == SZ_OK && status == LZMA_STATUS_NEEDS_MORE_INPUT) return SZ_ERROR_INPUT_EOF;
  return res;
}

}  // namespace kestrum
