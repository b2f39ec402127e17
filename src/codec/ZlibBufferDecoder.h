#pragma once
// A whole zlib stream restored in one call with libdeflate, which is several times faster than
// zlib's inflate. Its decompressor (its tables) is allocated at the first call and kept, so
// that a warmed-up decoder allocates nothing. One decoder serves one thread at a time.
#include <cstdint>

struct libdeflate_decompressor;

namespace kestrum::blockcodec {

class ZlibBufferDecoder {
 public:
  ZlibBufferDecoder() = default;
  ~ZlibBufferDecoder();
  ZlibBufferDecoder(const ZlibBufferDecoder&) = delete;
  ZlibBufferDecoder& operator=(const ZlibBufferDecoder&) = delete;

  // Restores the zlib stream in[0, inSize) into out (at most capacity bytes) and sets outSize.
  // False where zlib's uncompress fails (damage, a preset dictionary, a bad checksum, a stream
  // cut short, more output than the capacity) and also where the stream ends before inSize:
  // bytes after it mean the index let the block run into the next one.
  bool decode(const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t capacity, uint32_t& outSize);

 private:
  libdeflate_decompressor* decompressor_ = nullptr;
};

}  // namespace kestrum::blockcodec
