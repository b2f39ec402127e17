#pragma once
// The codecs of CHD CD hunks. A CD hunk holds whole frames of 2352 sector bytes and 96
// subchannel bytes; cdlz, cdzl and cdfl store the sector bytes of all frames and then their
// subchannel bytes, each compressed on its own (LZMA, deflate or FLAC for the sectors,
// deflate for the subchannel); cdzs uses zstd for both. A plain zstd hunk is the whole hunk,
// frames as they are, in one zstd frame.
#include <cstdint>
#include <memory>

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

}  // namespace kestrum::chd
