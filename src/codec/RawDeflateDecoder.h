#pragma once
// A raw deflate stream (no zlib header or checksum, as inflateInit2 with -15 reads it)
// restored in one call with libdeflate, its tables kept from one call to the next. One decoder
// serves one thread at a time.
#include <cstdint>

#include "codec/LibdeflateDecompressor.h"

namespace kestrum::blockcodec {

class RawDeflateDecoder {
 public:
  // Restores in[0, inSize) into out (at most capacity bytes) and sets outSize. False where the
  // stream is damaged, cut short or restores more than capacity. Bytes after the stream's end
  // are let be (a writer may pad a block); what it restores is the caller's check.
  bool decode(const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t capacity, uint32_t& outSize);

 private:
  LibdeflateDecompressor decompressor_;
};

}  // namespace kestrum::blockcodec
