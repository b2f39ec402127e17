#include "codec/BlockStreamDecoder.h"

#include <bzlib.h>
#include <lzma/LzmaDec.h>
#include <lzo/lzo1x.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "base/ByteOrder.h"
#include "codec/BlockCodecSupport.h"
#include "codec/BzipBlockRuns.h"
#include "codec/CodecMemory.h"
#include "codec/CompressedFormats.h"
#include "codec/Ecm.h"

namespace kestrum {

using namespace blockcodec;

namespace {

// ECM stream bytes the codec hands over between two rounds of ECM decoding: small enough
// that the first sectors of a block come early, large enough that the rounds cost nothing.
constexpr uint32_t kPiece = 16 * 1024;

// The LZMA decoder's tables are allocated once and kept while the properties stay the same.
void* lzmaTake(void*, size_t size) { return std::malloc(size); }
void lzmaGive(void*, void* address) { std::free(address); }

}  // namespace

// One run of a .ebz block's bzip2 blocks, restored on whichever thread runs it.
struct BzipRun final : BlockStreamDecoder::Helper::Job {
  std::vector<uint8_t> stream;  // the run as a stream of its own
  uint32_t size = 0;
  Arena arena;
  uint8_t* out = nullptr;
  uint32_t capacity = 0;
  uint32_t produced = 0;
  bool ok = false;
  void run() noexcept override { ok = restoreBzipStream(stream.data(), size, out, capacity, produced, arena); }
};

struct BlockStreamDecoder::State {
  std::vector<uint8_t> ecm;  // the ECM stream, as the codec restores it
  EcmStreamDecoder ecmDecoder;
  Arena arena;
  ZlibBufferDecoder zlib;
  CLzmaDec lzma{};
  ISzAlloc lzmaAlloc{lzmaTake, lzmaGive};
  // .ebz with a helper: the block's bzip2 blocks in two runs, the second restored into its own
  // buffer on the helper's thread.
  BzipBlockRuns runs;
  BzipRun front, back;
  std::vector<uint8_t> backOut;

  ~State() { LzmaDec_FreeProbs(&lzma, &lzmaAlloc); }

  // Restores a .ebz block's bzip2 stream into ecm in two runs, the second on the helper's
  // thread; its length, or nothing when the stream does not split, the helper is busy or a run
  // fails (then the stream is restored whole, which gives the usual outcome).
  std::optional<uint32_t> restoreSplit(const uint8_t* packed, uint32_t packedSize, Helper& helper) {
    if (!runs.find(packed, packedSize)) return std::nullopt;
    const uint32_t middle = runs.middle();
    back.size = runs.build(middle, runs.blocks(), back.stream);
    if (!helper.post(back)) return std::nullopt;
    front.size = runs.build(0, middle, front.stream);
    front.run();
    helper.finish(back);
    if (!front.ok || !back.ok || back.produced > front.capacity - front.produced) return std::nullopt;
    std::memcpy(ecm.data() + front.produced, backOut.data(), back.produced);
    return front.produced + back.produced;
  }

  // Decodes what ecm[0, available) allows; false once the ECM stream has failed.
  bool ecmStep(uint32_t available, bool final, Progress& progress) {
    if (ecmDecoder.status() != EcmStreamDecoder::kRunning) return ecmDecoder.status() == 0;
    const uint32_t before = ecmDecoder.produced();
    const int status = ecmDecoder.decode(ecm.data(), available, final);
    if (ecmDecoder.produced() != before && (status == EcmStreamDecoder::kRunning || status == 0))
      progress.ready(ecmDecoder.produced());
    return status == EcmStreamDecoder::kRunning || status == 0;
  }

  // For a codec that restores the whole ECM stream at once: ECM decoding in pieces all the
  // same, so that progress is told as the sectors come.
  void ecmInPieces(uint32_t ecmSize, Progress& progress) {
    for (uint32_t available = 0; available < ecmSize;) {
      available = ecmSize - available > kPiece ? available + kPiece : ecmSize;
      if (!ecmStep(available, false, progress)) break;
    }
  }
};

BlockStreamDecoder::BlockStreamDecoder(BlockFormat format) : format_(format), state_(std::make_unique<State>()) {
  const uint32_t capacity = ecmCapacity(compressedFormat(format).sectorsPerBlock());
  state_->ecm.resize(capacity);
  LzmaDec_Construct(&state_->lzma);
  if (format == BlockFormat::ebz) {
    // Everything a split takes, set aside now: a run is at most a stored block and its framing;
    // the library's state for blocks of 100k is under half a megabyte.
    state_->backOut.resize(capacity);
    state_->front.out = state_->ecm.data();
    state_->back.out = state_->backOut.data();
    for (BzipRun* run : {&state_->front, &state_->back}) {
      run->stream.resize(capacity + 64);
      run->arena.reserve(512 * 1024);
      run->capacity = capacity;
    }
  }
}

BlockStreamDecoder::~BlockStreamDecoder() = default;

void BlockStreamDecoder::decode(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize,
                                Progress& progress, Helper* helper) {
  State& s = *state_;
  const DecodeErrors& lines = compressedFormat(format_).decodeErrors;
  auto codecFailed = [&]() { throwError(lines.codecSite, lines.codecMessage); };
  s.ecmDecoder.start(raw, rawSize);
  auto finish = [&](uint32_t ecmSize) {
    // The codec is through: the ECM stream is complete.
    s.ecmStep(ecmSize, true, progress);
    // Bytes after the ECM stream's checksum are not part of this block either.
    if (s.ecmDecoder.status() != 0 || s.ecmDecoder.consumed() != ecmSize) throwError(lines.ecmSite, "EcmDecode error");
    rawSize = s.ecmDecoder.produced();
  };

  switch (format_) {
    case BlockFormat::secm: {
      // The stored block is the ECM stream; pieces only so that progress is told early.
      for (uint32_t available = 0; available < packedSize;) {
        available = packedSize - available > kPiece ? available + kPiece : packedSize;
        const int status = s.ecmDecoder.decode(packed, available, available == packedSize);
        if (status != EcmStreamDecoder::kRunning && status != 0) break;
        progress.ready(s.ecmDecoder.produced());
        if (status == 0) break;
      }
      if (s.ecmDecoder.status() != 0 || s.ecmDecoder.consumed() != packedSize)
        throwError(lines.ecmSite, "EcmDecode error");
      rawSize = s.ecmDecoder.produced();
      return;
    }

    case BlockFormat::elzo: {
      // LZO has no streaming decoder, and is quick: the whole ECM stream first.
      lzo_uint ecmSize = s.ecm.size();
      static const bool lzoReady = lzo_init() == LZO_E_OK;
      if (!lzoReady || lzo1x_decompress_safe(packed, packedSize, s.ecm.data(), &ecmSize, nullptr) != LZO_E_OK)
        codecFailed();
      s.ecmInPieces(static_cast<uint32_t>(ecmSize), progress);
      finish(static_cast<uint32_t>(ecmSize));
      return;
    }

    case BlockFormat::ez: {
      // libdeflate restores whole buffers only, and so fast that the whole ECM stream comes
      // first.
      uint32_t ecmSize = 0;
      if (!s.zlib.decode(packed, packedSize, s.ecm.data(), static_cast<uint32_t>(s.ecm.size()), ecmSize))
        codecFailed();
      s.ecmInPieces(ecmSize, progress);
      finish(ecmSize);
      return;
    }

    case BlockFormat::ebz: {
      if (helper) {
        if (const auto restored = s.restoreSplit(packed, packedSize, *helper)) {
          finish(*restored);
          return;
        }
      }
      s.arena.reset();
      bz_stream bz{};
      bz.bzalloc = Arena::bzipTake;
      bz.bzfree = Arena::bzipGive;
      bz.opaque = &s.arena;
      if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) codecFailed();
      // Ended on every way out, also when the caller stops the decoding from its progress; the
      // arena then grows to what this block took, so the next block is served from it alone.
      struct End {
        bz_stream& stream;
        Arena& arena;
        ~End() {
          BZ2_bzDecompressEnd(&stream);
          arena.reset();
        }
      } end{bz, s.arena};
      bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(packed));
      bz.avail_in = packedSize;
      uint32_t produced = 0;
      const auto capacity = static_cast<uint32_t>(s.ecm.size());
      bool ok = false;
      for (;;) {
        bz.next_out = reinterpret_cast<char*>(s.ecm.data() + produced);
        bz.avail_out = capacity - produced < kPiece ? capacity - produced : kPiece;
        const unsigned asked = bz.avail_out;
        const int result = BZ2_bzDecompress(&bz);
        produced += asked - bz.avail_out;
        if (result == BZ_STREAM_END) {
          // Bytes after the stream's end: the block ran into the next one.
          ok = bz.avail_in == 0;
          break;
        }
        // As BZ2_bzBuffToBuffDecompress: any error; the output full before the end; the input
        // used up before it.
        if (result != BZ_OK || produced == capacity || (bz.avail_in == 0 && bz.avail_out != 0)) break;
        s.ecmStep(produced, false, progress);
      }
      if (!ok) codecFailed();
      finish(produced);
      return;
    }

    case BlockFormat::elzma: {
      // Stored: the ECM stream's length, the five property bytes, raw LZMA data.
      constexpr uint32_t kHeader = 9;
      if (packedSize < kHeader || le32(packed) > s.ecm.size()) codecFailed();
      const uint32_t ecmSize = le32(packed);
      if (packedSize - kHeader < 5) codecFailed();  // less than the range coder's start
      if (LzmaDec_AllocateProbs(&s.lzma, packed + 4, 5, &s.lzmaAlloc) != SZ_OK) codecFailed();
      s.lzma.dic = s.ecm.data();
      s.lzma.dicBufSize = ecmSize;
      LzmaDec_Init(&s.lzma);
      const uint8_t* in = packed + kHeader;
      SizeT inLeft = packedSize - kHeader;
      // At least one step, even for a stream of no bytes: the range coder's start is checked
      // then, as the one-shot codec checks it.
      do {
        const SizeT limit = ecmSize - s.lzma.dicPos > kPiece ? s.lzma.dicPos + kPiece : ecmSize;
        SizeT inUsed = inLeft;
        ELzmaStatus status;
        const SRes result = LzmaDec_DecodeToDic(&s.lzma, limit, in, &inUsed, LZMA_FINISH_ANY, &status);
        in += inUsed;
        inLeft -= inUsed;
        if (result != SZ_OK || status == LZMA_STATUS_NEEDS_MORE_INPUT) codecFailed();
        // The stream says it ended before the length it was stored with.
        if (s.lzma.dicPos < limit) codecFailed();
        s.ecmStep(static_cast<uint32_t>(s.lzma.dicPos), false, progress);
      } while (s.lzma.dicPos < ecmSize);
      finish(ecmSize);
      // LZMA data left over: the block ran into the next one (checked after the ECM step, as
      // the one-shot codec does).
      if (inLeft != 0) codecFailed();
      return;
    }
  }
}

}  // namespace kestrum
