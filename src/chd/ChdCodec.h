#pragma once
// The codecs of CHD CD hunks. A CD hunk holds whole frames of 2352 sector bytes and 96
// subchannel bytes; cdlz, cdzl and cdfl store the sector bytes of all frames and then their
// subchannel bytes, each compressed on its own (LZMA, deflate or FLAC for the sectors,
// deflate for the subchannel); cdzs uses zstd for both. A plain zstd hunk is the whole hunk,
// frames as they are, in one zstd frame.
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrum::chd {

constexpr uint32_t kFrameBytes = 2448;  // 2352 + 96, the CHD's unit for CDs
constexpr uint32_t kSubchannelBytes = 96;

class HunkCodec {
 public:
  virtual ~HunkCodec() = default;
  // Restores one hunk of destSize bytes into dest; FormatError when the data is damaged.
  virtual void decompress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize) = 0;
};

// The codec for a tag of the header, or null when this reader does not know it.
std::unique_ptr<HunkCodec> makeHunkCodec(uint32_t tag, uint32_t hunkBytes);

// The base decoders. Each fills exactly destSize bytes or returns false.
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
