#include "codec/LzmaLib.h"
#include "image/ChdCodec.h"

namespace kestrum::chd {

bool lzmaDecode(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize, uint32_t hunkBytes) {
  // chdman encodes at level 9 with lc 3, lp 0, pb 2 and a dictionary no larger than the
  // hunk; the one-call decoder uses the output as its dictionary, so any size that holds
  // the hunk decodes.
  uint8_t props[kLzmaPropsSize] = {(2 * 5 + 0) * 9 + 3, 0, 0, 0, 0};
  const uint32_t dictionary = hunkBytes < 4096 ? 4096 : hunkBytes;
  for (int i = 0; i < 4; ++i) props[1 + i] = static_cast<uint8_t>(dictionary >> (8 * i));
  size_t outLength = destSize, inLength = size;
  return lzmaUncompress(dest, &outLength, src, &inLength, props) == 0 && outLength == destSize;
}

}  // namespace kestrum::chd
