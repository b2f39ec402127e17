#pragma once
// libdeflate's decompressor (its tables), allocated at the first use and kept, so that a
// warmed-up decoder allocates nothing. One serves one thread at a time.
struct libdeflate_decompressor;

namespace kestrum::blockcodec {

class LibdeflateDecompressor {
 public:
  LibdeflateDecompressor() = default;
  ~LibdeflateDecompressor();
  LibdeflateDecompressor(const LibdeflateDecompressor&) = delete;
  LibdeflateDecompressor& operator=(const LibdeflateDecompressor&) = delete;

  // The decompressor; nullptr when it cannot be allocated (as inflateInit failing for want of
  // memory).
  libdeflate_decompressor* get() { return decompressor_ ? decompressor_ : allocate(); }

 private:
  libdeflate_decompressor* allocate();

  libdeflate_decompressor* decompressor_ = nullptr;
};

}  // namespace kestrum::blockcodec
