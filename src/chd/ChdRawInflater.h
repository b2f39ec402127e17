#pragma once
// One of the base decoders of the CD codecs (ChdHunkCodec.cpp): it fills exactly destSize bytes
// or returns false.
#include <cstdint>
#include <memory>

namespace kestrum::chd {

class RawInflater {
 public:
  RawInflater();
  ~RawInflater();
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;
  bool inflate(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrum::chd
