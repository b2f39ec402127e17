#pragma once
// FLAC frames without a stream header, as cdfl stores a hunk's CD audio, both ways: stereo
// 16-bit samples at 44.1 kHz, big-endian in the hunk (the CHD's byte order for CD audio),
// written at chdman's level and block size and read back. The writing state is made at the
// first compress, so a reader holds none.
#include <cstdint>
#include <memory>

namespace kestrum::chd {

class Flac {
 public:
  Flac();
  ~Flac();
  Flac(const Flac&) = delete;
  Flac& operator=(const Flac&) = delete;

  // The 2352 sector bytes of each of the frames (2448 bytes apart) from hunk on, into at most
  // room bytes; their length, or 0 when they do not fit in fewer than room.
  uint32_t compress(const uint8_t* hunk, uint32_t frames, uint8_t* dest, uint32_t room);
  // Fills exactly destSize bytes of sectors or returns false; consumed receives the FLAC data's
  // length (the subchannel data follows it).
  bool decompress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize, uint32_t& consumed);

 private:
  struct State;
  struct Encoder;
  std::unique_ptr<State> state_;
  std::unique_ptr<Encoder> encoder_;
};

}  // namespace kestrum::chd
