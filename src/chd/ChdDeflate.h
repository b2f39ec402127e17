#pragma once
// Raw deflate as the CD codecs store it (cdzl's sectors, the subchannel of cdlz, cdzl and
// cdfl), both ways: written at level 9 as chdman writes it, read back. The writing state is
// made at the first compress, so a reader holds none.
#include <cstdint>
#include <memory>

namespace kestrum::chd {

class Deflate {
 public:
  Deflate();
  ~Deflate();
  Deflate(const Deflate&) = delete;
  Deflate& operator=(const Deflate&) = delete;

  // size bytes into at most room bytes; their length, or 0 when they do not fit.
  uint32_t compress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t room);
  // Fills exactly destSize bytes or returns false.
  bool decompress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrum::chd
