#pragma once
// zstd frames as chdman's zstd and cdzs codecs store them, both ways: written at level 19 (where
// the decoder is as fast as at any level) where the build's zstd has an encoder, and read, one
// frame or more. The writing context is made at the first compress, so a reader holds none.
#include <cstdint>
#include <memory>

namespace kestrum::chd {

class Zstd {
 public:
  Zstd();
  ~Zstd();
  Zstd(const Zstd&) = delete;
  Zstd& operator=(const Zstd&) = delete;

  // Whether this build writes zstd (the Windows build's zstd once had the decoder alone).
  static bool canCompress();
  // size bytes into at most room bytes; their length, or 0 when they do not fit.
  uint32_t compress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t room);
  // Fills exactly destSize bytes or returns false.
  bool decompress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrum::chd
