// The five block decompressors on damaged stored blocks: a damaged block may only end in the
// codec's Exception, never in a crash or a write past the capacity given.
// Input: byte 0 picks the codec (low bits) and the mode (bit 7); in the first mode the rest
// is a stored block as is; in the second it is raw bytes that are compressed with the same
// codec first (at most two sectors of them: compressing is slow, and two sectors reach every
// kind of ECM record), and bytes 1..2 pick one byte of the stored block to damage, so that the
// decompressor sees blocks that are valid up to one byte. The length a block restores, as
// known without restoring it, must be what decompressing it gives whenever that succeeds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "codec/BlockCodec.h"
#include "codec/BlockLength.h"
#include "base/Exception.h"
#include "platform/HeadlessDialogs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("KESTRUMCDR_HEADLESS", "1", 1);
  if (auto* headless = kestrum::headlessDialogs()) headless->quiet = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrum;
  static const BlockCodec* const codecs[] = {&kZBlockCodec, &kBZBlockCodec, &kLzmaBlockCodec, &kEcmBlockCodec,
                                             &kLzoBlockCodec};
  static const BlockFormat formats[] = {BlockFormat::ez, BlockFormat::ebz, BlockFormat::elzma, BlockFormat::secm,
                                        BlockFormat::elzo};
  if (size < 3 || size > (1u << 20)) return 0;
  const BlockCodec& codec = *codecs[(data[0] & 0x7F) % 5];
  const BlockFormat format = formats[(data[0] & 0x7F) % 5];
  const uint32_t capacity = codec.sectorsPerBlock * 2352;
  static std::vector<uint8_t> raw(200 * 2352), stored(201 * 2352);
  try {
    const uint8_t* block = data + 1;
    uint32_t blockSize = static_cast<uint32_t>(size - 1);
    if (data[0] & 0x80) {
      const uint32_t rawSize = std::min<uint32_t>(static_cast<uint32_t>(size - 3), 2 * 2352);
      uint32_t storedSize = (codec.sectorsPerBlock + 1) * 2352;
      codec.compressBlock(data + 3, stored.data(), rawSize, storedSize);
      if (storedSize == 0) return 0;
      stored[(uint32_t(data[1]) << 8 | data[2]) % storedSize] ^= 0x5A;
      block = stored.data();
      blockSize = storedSize;
    }
    const std::optional<uint32_t> length = restoredBlockLength(format, block, blockSize);
    uint32_t rawSize = capacity;
    codec.decompressBlock(raw.data(), block, blockSize, rawSize);
    if (rawSize > capacity) __builtin_trap();
    if (!length || *length != rawSize) __builtin_trap();
  } catch (const Exception&) {
  }
  return 0;
}
