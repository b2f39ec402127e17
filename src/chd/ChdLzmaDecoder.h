#pragma once
// One of the base decoders of the CD codecs (ChdHunkCodec.cpp): it fills exactly destSize bytes
// or returns false.
#include <cstdint>
#include <memory>

namespace kestrum::chd {

// Raw LZMA without a header, with the properties chdman's encoder uses for this hunk size;
// its tables are made once, with the decoder, and serve every hunk.
class ChdLzmaDecoder {
 public:
  explicit ChdLzmaDecoder(uint32_t hunkBytes);
  ~ChdLzmaDecoder();
  ChdLzmaDecoder(const ChdLzmaDecoder&) = delete;
  ChdLzmaDecoder& operator=(const ChdLzmaDecoder&) = delete;
  bool decode(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrum::chd
