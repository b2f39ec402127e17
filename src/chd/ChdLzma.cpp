#include "chd/ChdLzma.h"

#include <array>

#include "base/ByteOrder.h"
#include "chd/ChdCdSector.h"
#include "chd/ChdHunkCodec.h"
#include "codec/LzmaLib.h"

namespace kestrum::chd {

namespace {

constexpr int kLevel = 8;
constexpr int kLiteralContextBits = 3, kLiteralPositionBits = 0, kPositionBits = 2;

// The dictionary the LZMA SDK settles on for a source of this size (chdman's: the hunk's
// sector bytes): the smallest 2 << i or 3 << i (i from 11 on) that holds it.
uint32_t encoderDictionary(uint32_t bytes) {
  for (unsigned i = 11; i <= 30; ++i) {
    if (bytes <= (2u << i)) return 2u << i;
    if (bytes <= (3u << i)) return 3u << i;
  }
  return 1u << 26;
}

// The decoder uses the output as its dictionary, so any size that holds the hunk decodes.
std::array<uint8_t, kLzmaPropsSize> decoderProps(uint32_t hunkBytes) {
  std::array<uint8_t, kLzmaPropsSize> props = {
      static_cast<uint8_t>((kPositionBits * 5 + kLiteralPositionBits) * 9 + kLiteralContextBits), 0, 0, 0, 0};
  const uint32_t dictionary = hunkBytes < 4096 ? 4096 : hunkBytes;
  putLe32(props.data() + 1, dictionary);
  return props;
}

}  // namespace

struct Lzma::State {
  explicit State(uint32_t hunkBytes)
      : decoder(decoderProps(hunkBytes).data()),
        dictionary(encoderDictionary(hunkBytes / kFrameBytes * kSectorBytes)) {}
  LzmaDecoder decoder;
  uint32_t dictionary;
};

Lzma::Lzma(uint32_t hunkBytes) : state_(std::make_unique<State>(hunkBytes)) {}
Lzma::~Lzma() = default;

uint32_t Lzma::compress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t room) {
  size_t length = room;
  uint8_t props[kLzmaPropsSize];
  if (lzmaCompress(dest, &length, src, size, props, kLevel, state_->dictionary, kLiteralContextBits,
                   kLiteralPositionBits, kPositionBits, -1, 1) != 0) {
    return 0;
  }
  return static_cast<uint32_t>(length);
}

bool Lzma::decompress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize) {
  size_t outLength = destSize, inLength = size;
  return state_->decoder.decode(dest, &outLength, src, &inLength) == 0 && outLength == destSize;
}

}  // namespace kestrum::chd
