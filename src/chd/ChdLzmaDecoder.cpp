#include "chd/ChdLzmaDecoder.h"

#include <array>

#include "base/ByteOrder.h"
#include "codec/LzmaLib.h"

namespace kestrum::chd {

namespace {

// chdman encodes at level 9 with lc 3, lp 0, pb 2 and a dictionary no larger than the hunk;
// the decoder uses the output as its dictionary, so any size that holds the hunk decodes.
std::array<uint8_t, kLzmaPropsSize> chdmanProps(uint32_t hunkBytes) {
  std::array<uint8_t, kLzmaPropsSize> props = {(2 * 5 + 0) * 9 + 3, 0, 0, 0, 0};
  const uint32_t dictionary = hunkBytes < 4096 ? 4096 : hunkBytes;
  putLe32(props.data() + 1, dictionary);
  return props;
}

}  // namespace

struct ChdLzmaDecoder::State {
  explicit State(uint32_t hunkBytes) : decoder(chdmanProps(hunkBytes).data()) {}
  LzmaDecoder decoder;
};

ChdLzmaDecoder::ChdLzmaDecoder(uint32_t hunkBytes) : state_(std::make_unique<State>(hunkBytes)) {}
ChdLzmaDecoder::~ChdLzmaDecoder() = default;

bool ChdLzmaDecoder::decode(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize) {
  size_t outLength = destSize, inLength = size;
  return state_->decoder.decode(dest, &outLength, src, &inLength) == 0 && outLength == destSize;
}

}  // namespace kestrum::chd
