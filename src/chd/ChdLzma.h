#pragma once
// Raw LZMA without a header, as cdlz stores a hunk's sectors, both ways: written with chdman's
// settings for the hunk size (level 8, lc 3, lp 0, pb 2, the dictionary the SDK settles on for
// the hunk's sector bytes), read with the same properties; the reading tables are made once,
// with the object, and serve every hunk.
#include <cstdint>
#include <memory>

namespace kestrum::chd {

class Lzma {
 public:
  explicit Lzma(uint32_t hunkBytes);
  ~Lzma();
  Lzma(const Lzma&) = delete;
  Lzma& operator=(const Lzma&) = delete;

  // size bytes into at most room bytes; their length, or 0 when they do not fit.
  uint32_t compress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t room);
  // Fills exactly destSize bytes or returns false.
  bool decompress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrum::chd
