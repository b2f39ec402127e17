/*
 * Creates libdeflate's decompressor on demand and frees it with its owner.
 */
#include "codec/LibdeflateDecompressor.h"

#include <libdeflate.h>

namespace kestrum::blockcodec {

LibdeflateDecompressor::~LibdeflateDecompressor() { libdeflate_free_decompressor(decompressor_); }

// A failed allocation leaves decompressor_ null, so the next get() tries again.
libdeflate_decompressor* LibdeflateDecompressor::allocate() {
  decompressor_ = libdeflate_alloc_decompressor();
  return decompressor_;
}

}  // namespace kestrum::blockcodec
