/*
 * Restores a zlib stream with libdeflate and insists that it fills the input exactly.
 */
#include "codec/ZlibBufferDecoder.h"

#include <libdeflate.h>

namespace kestrum::blockcodec {

bool ZlibBufferDecoder::decode(const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t capacity,
                               uint32_t& outSize) {
  libdeflate_decompressor* decompressor = decompressor_.get();
  if (!decompressor) return false;
  size_t used = 0, produced = 0;
  // libdeflate succeeds at the stream's end whatever follows, so a 100-byte input whose stream
  // ends at 96 is refused by used.
  if (libdeflate_zlib_decompress_ex(decompressor, in, inSize, out, capacity, &used, &produced) !=
          LIBDEFLATE_SUCCESS ||
      used != inSize)
    return false;
  outSize = static_cast<uint32_t>(produced);
  return true;
}

}  // namespace kestrum::blockcodec
