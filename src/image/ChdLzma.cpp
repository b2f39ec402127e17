#include <lzma/LzmaDec.h>

#include <cstdlib>

#include "image/ChdCodec.h"

namespace kestrum::chd {

namespace {

void* allocate(void*, size_t size) { return std::malloc(size); }
void release(void*, void* address) { std::free(address); }
ISzAlloc allocator = {allocate, release};

}  // namespace

bool lzmaDecode(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize, uint32_t hunkBytes) {
  // chdman encodes at level 9 with lc 3, lp 0, pb 2 and a dictionary no larger than the
  // hunk; the one-call decoder uses the output as its dictionary, so any size that holds
  // the hunk decodes.
  uint8_t props[LZMA_PROPS_SIZE] = {(2 * 5 + 0) * 9 + 3, 0, 0, 0, 0};
  const uint32_t dictionary = hunkBytes < 4096 ? 4096 : hunkBytes;
  for (int i = 0; i < 4; ++i) props[1 + i] = static_cast<uint8_t>(dictionary >> (8 * i));
  SizeT outLength = destSize, inLength = size;
  ELzmaStatus status;
  const SRes result = LzmaDecode(dest, &outLength, src, &inLength, props, LZMA_PROPS_SIZE, LZMA_FINISH_END, &status,
                                 &allocator);
  return result == SZ_OK && outLength == destSize;
}

}  // namespace kestrum::chd
