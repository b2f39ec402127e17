#include "codec/RawDeflateDecoder.h"

#include <libdeflate.h>

namespace kestrum::blockcodec {

RawDeflateDecoder::~RawDeflateDecoder() { libdeflate_free_decompressor(decompressor_); }

bool RawDeflateDecoder::decode(const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t capacity,
                               uint32_t& outSize) {
  if (!decompressor_) decompressor_ = libdeflate_alloc_decompressor();
  if (!decompressor_) return false;
  size_t used = 0, produced = 0;
  if (libdeflate_deflate_decompress_ex(decompressor_, in, inSize, out, capacity, &used, &produced) !=
      LIBDEFLATE_SUCCESS)
    return false;
  outSize = static_cast<uint32_t>(produced);
  return true;
}

}  // namespace kestrum::blockcodec
