/*
 * Runs libdeflate over a whole raw deflate stream and sets outSize on success alone.
 */
#include "codec/RawDeflateDecoder.h"

#include <libdeflate.h>

namespace kestrum::blockcodec {

bool RawDeflateDecoder::decode(const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t capacity,
                               uint32_t& outSize) {
  libdeflate_decompressor* decompressor = decompressor_.get();
  if (!decompressor) return false;
  size_t used = 0, produced = 0;
  // used is filled in but not compared with inSize, which lets padding after the stream pass.
  if (libdeflate_deflate_decompress_ex(decompressor, in, inSize, out, capacity, &used, &produced) !=
      LIBDEFLATE_SUCCESS)
    return false;
  outSize = static_cast<uint32_t>(produced);
  return true;
}

}  // namespace kestrum::blockcodec
