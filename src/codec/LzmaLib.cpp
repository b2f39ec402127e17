#include "codec/LzmaLib.h"

#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>

#include <cstdlib>

namespace kestrum {

namespace {

void* allocate(void*, size_t size) { return std::malloc(size); }
void release(void*, void* address) { std::free(address); }
ISzAlloc allocator = {allocate, release};

}  // namespace

int lzmaCompress(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t srcLen, uint8_t* outProps,
                 int level, uint32_t dictSize, int lc, int lp, int pb, int fb, int numThreads) {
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
  const int res = LzmaEncode(dest, &length, src, srcLen, &props, outProps, &propsSize, 0, nullptr, &allocator,
                             &allocator);
  *destLen = length;
  return res;
}

int lzmaUncompress(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t* srcLen, const uint8_t* props) {
  ELzmaStatus status;
  SizeT outLength = *destLen, inLength = *srcLen;
  const int res = LzmaDecode(dest, &outLength, src, &inLength, props, kLzmaPropsSize, LZMA_FINISH_ANY, &status,
                             &allocator);
  *destLen = outLength;
  *srcLen = inLength;
  return res;
}

}  // namespace kestrum
