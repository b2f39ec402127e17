/*
 * Decodes a whole zlib stream with a decompressor that is allocated on demand and freed by the
 * destructor; outSize is written only on success.
 */
#include "codec/ZlibBufferDecoder.h"

#include <libdeflate.h>

namespace kestrum::blockcodec {

ZlibBufferDecoder::~ZlibBufferDecoder() { libdeflate_free_decompressor(decompressor_); }

bool ZlibBufferDecoder::decode(const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t capacity,
                               uint32_t& outSize) {
  if (!decompressor_) decompressor_ = libdeflate_alloc_decompressor();
  if (!decompressor_) return false;  // as inflateInit failing for want of memory
  size_t used = 0, produced = 0;
  // Passing &produced allows output shorter than capacity; with null, libdeflate would demand
  // exactly capacity bytes.
  if (libdeflate_zlib_decompress_ex(decompressor_, in, inSize, out, capacity, &used, &produced) !=
          LIBDEFLATE_SUCCESS ||
      used != inSize)
    return false;
  outSize = static_cast<uint32_t>(produced);
  return true;
}

}  // namespace kestrum::blockcodec
