// The formats' streaming decoder, against their one-shot decoders as an oracle, on damaged
// stored blocks: a damaged block may only end in the codec's Exception, never in a crash or a
// write past the capacity given, and both decoders must restore the same bytes or raise the
// same error.
// Input: byte 0 picks the codec (low bits) and the mode (bit 7); in the first mode the rest
// is a stored block as is; in the second it is raw bytes that are compressed with the same
// codec first (at most two sectors of them: compressing is slow, and two sectors reach every
// kind of ECM record), and bytes 1..2 pick one byte of the stored block to damage, so that the
// decompressor sees blocks that are valid up to one byte. The length a block restores, as
// known without restoring it, must be what decompressing it gives whenever that succeeds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codec/BlockLength.h"
#include "codec/BlockStreamDecoder.h"
#include "codec/CompressedFormats.h"
#include "base/Exception.h"
#include "platform/HeadlessDialogs.h"

namespace {
class NoProgress final : public kestrum::BlockStreamDecoder::Progress {
 public:
  void ready(uint32_t) override {}
};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("KESTRUMCDR_HEADLESS", "1", 1);
  if (auto* headless = kestrum::headlessDialogs()) headless->quiet = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrum;
  if (size < 3 || size > (1u << 20)) return 0;
  // By the order of the table's rows, which the seeds' first byte follows (make_corpus.py).
  const CompressedFormat& row = kCompressedFormats[(data[0] & 0x7F) % kCompressedFormatCount];
  const uint32_t capacity = row.sectorsPerBlock() * 2352;
  static std::vector<uint8_t> raw(200 * 2352), streamed(200 * 2352), stored(201 * 2352);
  const uint8_t* block = data + 1;
  uint32_t blockSize = static_cast<uint32_t>(size - 1);
  if (data[0] & 0x80) {
    const uint32_t rawSize = std::min<uint32_t>(static_cast<uint32_t>(size - 3), 2 * 2352);
    uint32_t storedSize = (row.sectorsPerBlock() + 1) * 2352;
    try {
      row.codec->compress(data + 3, stored.data(), rawSize, storedSize);
    } catch (const Exception&) {
      return 0;
    }
    if (storedSize == 0) return 0;
    stored[(uint32_t(data[1]) << 8 | data[2]) % storedSize] ^= 0x5A;
    block = stored.data();
    blockSize = storedSize;
  }
  // The streaming decoder the plug-in uses must restore what the one-shot decoder restores, or
  // fail where it fails, with the same error.
  std::string oracleError, streamError;
  uint32_t rawSize = capacity, streamedSize = capacity;
  try {
    row.oracleDecompress(raw.data(), block, blockSize, rawSize);
    if (rawSize > capacity) __builtin_trap();
  } catch (const Exception& e) {
    oracleError = e.getText();
  }
  try {
    static BlockStreamDecoder* decoders[kCompressedFormatCount] = {};
    BlockStreamDecoder*& decoder = decoders[&row - kCompressedFormats];
    if (!decoder) decoder = new BlockStreamDecoder(row);
    NoProgress progress;
    decoder->decode(streamed.data(), block, blockSize, streamedSize, progress);
  } catch (const Exception& e) {
    streamError = e.getText();
  }
  if (oracleError != streamError) __builtin_trap();
  if (oracleError.empty() && (streamedSize != rawSize || std::memcmp(raw.data(), streamed.data(), rawSize) != 0))
    __builtin_trap();
  try {
    const std::optional<uint32_t> length = restoredBlockLength(row, block, blockSize);
    if (oracleError.empty() && (!length || *length != rawSize)) __builtin_trap();
  } catch (const Exception&) {
  }
  return 0;
}
