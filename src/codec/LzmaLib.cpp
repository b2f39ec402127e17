/*
 * Runs the SDK's one-call encoder and decoder, with memory from the caller's arena when one is
 * given and from malloc otherwise. Lengths go through SizeT locals and are written back whether or
 * not the call succeeded. The arena's adapter can live on the stack because the SDK releases its
 * state before either call returns.
 */
#include "codec/LzmaLib.h"

#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>

#include <cstdlib>

#include "codec/CodecMemory.h"

namespace kestrum {

namespace {

void* allocate(void*, size_t size) { return std::malloc(size); }
void release(void*, void* address) { std::free(address); }
ISzAlloc allocator = {allocate, release};

// The SDK hands its allocator back to each call: the arena sits right behind it.
struct ArenaAllocator {
  // Must stay the first member: the SDK passes back a pointer to this field, and arenaTake and
  // arenaGive cast it to the whole struct.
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
  // The 0 after propsSize turns the end marker off, so decoding depends on being told the exact
  // output length.
  const int res = LzmaEncode(dest, &length, src, srcLen, &props, outProps, &propsSize, 0, nullptr, alloc, alloc);
  *destLen = length;
  return res;
}

int lzmaUncompress(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t* srcLen, const uint8_t* props,
                   blockcodec::Arena* memory) {
  ELzmaStatus status;
  SizeT outLength = *destLen, inLength = *srcLen;
  ArenaAllocator fromArena{{arenaTake, arenaGive}, memory};
  // With LZMA_FINISH_ANY, stopping at a full dest counts as success even if the data would go on.
  const int res = LzmaDecode(dest, &outLength, src, &inLength, props, kLzmaPropsSize, LZMA_FINISH_ANY, &status,
                             memory ? &fromArena.functions : &allocator);
  *destLen = outLength;
  *srcLen = inLength;
  return res;
}

}  // namespace kestrum
