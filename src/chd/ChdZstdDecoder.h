#pragma once
// One of the base decoders of the CD codecs (ChdHunkCodec.cpp): it fills exactly destSize bytes
// or returns false.
#include <cstdint>
#include <memory>

namespace kestrum::chd {

// zstd frames (one or more), as chdman's zstd and cdzs codecs write them.
class ZstdDecoder {
 public:
  ZstdDecoder();
  ~ZstdDecoder();
  ZstdDecoder(const ZstdDecoder&) = delete;
  ZstdDecoder& operator=(const ZstdDecoder&) = delete;
  bool decode(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrum::chd
