#pragma once
// A whole zlib stream restored in one call with libdeflate, which is several times faster than
// zlib's inflate, its tables kept from one call to the next. One decoder serves one thread at
// a time.
#include <cstdint>

#include "codec/LibdeflateDecompressor.h"

namespace kestrum::blockcodec {

class ZlibBufferDecoder {
 public:
  // Restores the zlib stream in[0, inSize) into out (at most capacity bytes) and sets outSize.
  // False where zlib's uncompress fails (damage, a preset dictionary, a bad checksum, a stream
  // cut short, more output than the capacity) and also where the stream ends before inSize:
  // bytes after it mean the index let the block run into the next one.
  bool decode(const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t capacity, uint32_t& outSize);

 private:
  LibdeflateDecompressor decompressor_;
};

}  // namespace kestrum::blockcodec
