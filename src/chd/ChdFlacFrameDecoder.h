#pragma once
// One of the base decoders of the CD codecs (ChdHunkCodec.cpp): it fills exactly destSize bytes
// or returns false.
#include <cstdint>
#include <memory>

namespace kestrum::chd {

// FLAC frames without a stream header: stereo 16-bit samples at 44.1 kHz, written to dest
// big-endian (the CHD's byte order for CD audio). consumed receives the FLAC data's length.
class FlacFrameDecoder {
 public:
  FlacFrameDecoder();
  ~FlacFrameDecoder();
  FlacFrameDecoder(const FlacFrameDecoder&) = delete;
  FlacFrameDecoder& operator=(const FlacFrameDecoder&) = delete;
  bool decode(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize, uint32_t& consumed);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrum::chd
